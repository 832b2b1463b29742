#pragma once
// Loading a JSON settings file without ever losing it: a file that exists but cannot be read,
// is far larger than the program ever writes it (refused by its size, unread), is not valid
// JSON, or holds content of the wrong shape is moved aside as "<name>.corrupt-<yyyyMMdd-HHmmss>"
// (so that no later save can overwrite it), a Spanish warning is logged and handed back for the
// window to show, and the caller starts from its defaults. A member repeated in an object is told
// (its last occurrence is used), unless it holds stored records that the last occurrence would
// drop: then the whole file is set aside.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonValue.h"
#include "Core/Common/LogLevel.h"

namespace vc::core::common {

// How a file of a store is read.
struct JsonReadRules {
    // The largest settings file read: thousands of times what any of them holds.
    static constexpr std::uintmax_t DefaultMaxBytes = 16u << 20;

    // A larger file is set aside unread.
    std::uintmax_t MaxBytes = DefaultMaxBytes;
    // Whether a member that its object repeats holds stored records (trades, drawings, profiles,
    // connections) that its last occurrence would drop; none when empty.
    std::function<bool(const JsonDocument::MemberPath&)> HoldsRecords;
};

class JsonFile {
public:
    struct Loaded {
        // The parsed content; null when the file is missing or was unusable.
        std::shared_ptr<const JsonValue> Root;
        // Spanish text for the user when the file was unusable; empty otherwise.
        std::string Warning;
        // The unusable file could not be moved aside and is still in place.
        bool StillInPlace = false;
        // The file was there and usable (LoadText has no Root).
        bool Usable = false;
    };

    // Whether parsed content has the shape the store expects (for example, an object root).
    using ShapeCheck = std::function<bool(const JsonValue&)>;

    static constexpr std::uintmax_t DefaultMaxBytes = JsonReadRules::DefaultMaxBytes;
    using Rules = JsonReadRules;

    // A rule for documents of lists by name: every member of the root holds records.
    static bool RootMember(const JsonDocument::MemberPath& path) noexcept { return path.size() == 1; }

    // `what` names the content in the warning ("las preferencias"); `level` is the log level of the
    // warning.
    static Loaded Load(const std::filesystem::path& path, std::string_view what, const ShapeCheck& shape,
                       LogLevel level = LogLevel::Warning, const Rules& rules = {});

    // Load for a store that saves through BackgroundSaves: the last save handed over and not in the
    // file yet is what the file holds (parsed by the same rules); otherwise the file, as Load.
    static Loaded LoadSaved(const std::filesystem::path& path, std::string_view what, const ShapeCheck& shape,
                            LogLevel level = LogLevel::Warning, const Rules& rules = {});

    // The text of a file saved through BackgroundSaves: the last save handed over while it is not
    // in the file, else the file's (raising as AtomicFile::ReadText does); none when the file is
    // missing and no save is pending.
    static std::optional<std::string> SavedText(const std::filesystem::path& path,
                                                std::uintmax_t maxBytes = DefaultMaxBytes);

    // The same for a store that reads the text itself (a pull reader over a large file): `read`
    // gets the whole text and raises an error (a JsonError for broken text, or a repeated member
    // that holds records) or returns false when the content is unusable.
    using TextReader = std::function<bool(std::string_view text)>;
    static Loaded LoadText(const std::filesystem::path& path, std::string_view what, const TextReader& read,
                           LogLevel level = LogLevel::Warning, std::uintmax_t maxBytes = DefaultMaxBytes);

    // Parses a document by Load's rules: a repeated member that holds records is a JsonError;
    // every other one is told as a value of the file not used as written.
    static JsonValue Parse(const std::filesystem::path& path, std::string_view text, const Rules& rules = {});
    // The error text of a repeated member that holds records.
    static std::string RepeatedRecords(const JsonDocument::MemberPath& path);

    // For a save that is about to replace the file: an unusable file is moved aside first; when
    // that is impossible the save must not go on, and an Error says why.
    static void PrepareOverwrite(const std::filesystem::path& path, std::string_view what, const ShapeCheck& shape,
                                 LogLevel level = LogLevel::Warning, const Rules& rules = {});

    // A document of lists by name (drawings, profile ranges by symbol), written as `text`, with what
    // its reader left unread put back: per name, an array of elements appended to that name's
    // list, or a value that was no list, kept while the name has no list of its own.
    static std::string WithUnread(const std::string& text, const JsonValue& unread);

    // Whether a document is one of lists by name: an object that is empty or has a member that is
    // a list, empty or holding an element `isElement` accepts. Anything else is another document.
    static bool IsListsByName(const JsonValue& root, bool (*isElement)(const JsonValue&));

    static bool IsObject(const JsonValue& value) noexcept;
    // Whether an object is empty or holds at least one of the document's member names: an object
    // of nothing but other members is another document, not this one with its defaults.
    static bool HoldsAnyOf(const JsonValue& object, std::initializer_list<std::string_view> names);

private:
    static Loaded Aside(const std::filesystem::path& path, std::string_view what, const std::string& reason,
                        LogLevel level);
};

}  // namespace vc::core::common
