#pragma once
// Whole-file text writes that never leave a half-written target: the text goes to a temporary
// file in the same folder, is flushed to disk, and is renamed over the target.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vc::core::common {

enum class TempNaming {
    AppendSuffix,      // "prefs.json" -> "prefs.json.tmp"
    ReplaceExtension,  // "indicators.json" -> "indicators.tmp"
};

struct AtomicWriteOptions {
    TempNaming Naming = TempNaming::AppendSuffix;
    // Before the first rewrite of an existing file, keep "<name>.bak-original" once.
    bool KeepOriginalCopy = false;
};

class AtomicFile {
public:
    // Called with the target before every write (on the writing thread); it may raise to refuse
    // the write. None by default: the application's tests install one that fails a write made on
    // the UI thread, where a folder that does not answer would hold the window.
    using WriteCheck = void (*)(const std::filesystem::path& target);
    static void SetWriteCheck(WriteCheck check) noexcept;

    static std::filesystem::path TempPathFor(const std::filesystem::path& target, TempNaming naming);
    static std::filesystem::path OriginalCopyPathFor(const std::filesystem::path& target);

    // Writes text to the target atomically; creates the folder when missing. Raises an Error with
    // a Spanish message on failure, leaving the target as it was.
    static void WriteText(const std::filesystem::path& target, std::string_view text,
                          const AtomicWriteOptions& options = {});

    // Keeps "<name>.bak-original" of an existing file once, before its first rewrite (nothing when
    // the file is missing or the copy is there); raises an Error when it cannot.
    static void KeepOriginalCopyOf(const std::filesystem::path& target);

    // The two steps of WriteText, for callers that must do work in between.
    static std::filesystem::path WriteTemporary(const std::filesystem::path& target, std::string_view text,
                                                const AtomicWriteOptions& options = {});
    static void Commit(const std::filesystem::path& temp, const std::filesystem::path& target,
                       const AtomicWriteOptions& options = {});

    // The whole file as bytes; raises an Error with a Spanish message when it cannot be read.
    static std::string ReadText(const std::filesystem::path& path);
    // The same for a file that may hold at most maxBytes: a larger one is refused by its size, with
    // an Error, before anything is read (a file that grows while read stops at the limit).
    static std::string ReadText(const std::filesystem::path& path, std::uintmax_t maxBytes);

    // Moves an unreadable file aside as "<name>.corrupt-<yyyyMMdd-HHmmss>" (local time) so that the
    // next save cannot overwrite it, and adds a notice for the user (FileNotices); returns the new
    // path. Raises an Error when it cannot.
    static std::filesystem::path KeepCorruptAside(
        const std::filesystem::path& path,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
};

}  // namespace vc::core::common
