#pragma once
// Where the trades the tick store did not take go when the program ends with nobody to ask, and
// where the next start finds them: the exports (UnwrittenTicks::Export) and, when no place took
// them, the note of their loss. The places, in order: the folder beside the data folder (usually
// the same disk), then the user's own home, runtime and temporary folders (in the temporary folder,
// a folder of the user's own, "VeltranoCharts-<uid>", made with no access for others; when that
// name is taken by someone else, one made under a fresh name "VeltranoCharts-<uid>-XXXXXX", told in
// the log). The last three may serve other data folders: an export there counts only when it names
// this data folder.
//
// A loss note is an empty file, "VeltranoCharts-ticks-perdidos-<yyyyMMdd-HHmmss>-<count>", in the
// data folder or else beside it: a full disk still takes a new name when it takes no more bytes.
// Any thread.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Storage/TickStore.h"

namespace vc::storage {

class TickExports final {
public:
    static constexpr std::string_view LossPrefix = "VeltranoCharts-ticks-perdidos-";

    struct Place {
        std::filesystem::path Folder;
        bool Shared = false;  // may hold the exports of other data folders
    };
    // The places that are folders of the user's own now, in order, each once; with `make`, the
    // user's folder in the temporary folder is made when missing (under a fresh name when the usual
    // one is taken by someone else and no earlier run made one).
    static std::vector<Place> Places(const std::filesystem::path& dataFolder, bool make);

    struct Export {
        std::filesystem::path File;
        std::size_t Count = 0;
        std::vector<std::string> Symbols;  // in order
        std::chrono::system_clock::time_point Written;
    };
    struct Unreadable {
        std::filesystem::path File;
        std::string Reason;  // in Spanish
    };
    struct Found {
        std::vector<Export> Exports;
        std::vector<TickExports::Unreadable> Damaged;
    };
    // The exports of the data folder in its places, oldest first; a file of that name that is not
    // the user's own regular file is passed over, one that cannot be read is told.
    static Found Find(const std::filesystem::path& dataFolder);

    // Brings the export's trades into the store (TickStore::Import, each once, those a live trade
    // would not pass left out) and then removes the file, once every row of it went in, was a copy
    // of a trade held already or is no trade. The file stays when the import stopped when asked,
    // when rows' time has not come yet (TickStore::Imported::NotYet), and on an error (in Spanish).
    static TickStore::Imported BringIn(const std::filesystem::path& file, TickStore& store,
                                       std::stop_token stop = {}, const TickStore::ImportProgress& progress = {});

    struct Loss {
        std::filesystem::path Note;
        std::size_t Count = 0;
        std::chrono::system_clock::time_point When;
    };
    // Notes the loss of `count` trades now; false when no place took even the note.
    static bool NoteLoss(const std::filesystem::path& dataFolder, std::size_t count);
    // The notes of losses not told yet, oldest first.
    static std::vector<Loss> Losses(const std::filesystem::path& dataFolder);
};

}  // namespace vc::storage
