#pragma once
// The folder of tick tapes that the replay launcher and the backtest window work on: the folder the
// user chose last ("replay-folder.txt" in the data folder, else the data folder's "ticks"), which
// instruments have tapes in a folder and for which days, and the help shown when it has none.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace vc::core::replay {

class TickTapeFolder {
public:
    static constexpr std::string_view FolderFile = "replay-folder.txt";
    static constexpr std::string_view DefaultFolderName = "ticks";

    struct Span {
        std::chrono::year_month_day First;
        std::chrono::year_month_day Last;
        bool operator==(const Span&) const = default;
    };
    // Upper-case symbol -> the first and last day among its tapes.
    using Catalogue = std::map<std::string, Span, std::less<>>;

    // The folder a text names, trimmed: a relative one lies in the data folder (never in the
    // working directory); empty for a blank text.
    static std::filesystem::path Resolve(std::string_view text, const std::filesystem::path& dataFolder);

    // The remembered folder (the file's text, or its last save while that is not in the file,
    // resolved), else the default folder, created when missing. Never fails: an unreadable or blank
    // file gives the default.
    static std::string LoadFolder(const std::filesystem::path& dataFolder);
    // Remembers the folder: hands it to the file's writer thread (BackgroundSaves), which tells a
    // failure.
    static void SaveFolder(std::string_view folder, const std::filesystem::path& dataFolder);

    // The files "<symbol>_<yyyyMMdd>.bin" directly in the folder, by upper-cased symbol; sizes are
    // not looked at. Raises an Error (Spanish) when the folder cannot be listed.
    static Catalogue AvailableInstruments(const std::filesystem::path& folder);

    static std::string NoTicksHelp(std::string_view folder);
};

}  // namespace vc::core::replay
