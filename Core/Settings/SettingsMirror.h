#pragma once
// Keeps the settings files in step with a mirror folder (a synchronised or network drive): each
// copy carries its source's modification time, and a file is copied only when its source is more
// than ToleranceSeconds newer than the other side, so the newer copy wins in both directions and
// nothing bounces back. The mirror folder is set per machine by the first line of
// "settings-mirror.txt" in the settings folder (a full path; absent or empty: no mirroring); that
// file is itself never exported nor mirrored.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Core/Common/Errors.h"

namespace vc::core::settings {

// The mirror folder is not there.
class MirrorFolderMissing : public common::Error {
public:
    using common::Error::Error;
};

class SettingsMirror {
public:
    static constexpr double ToleranceSeconds = 1.0;
    static constexpr std::string_view FolderSettingFile = "settings-mirror.txt";
    // The longest first line read from that file.
    static constexpr std::size_t MaxLineBytes = 4096;

    // The configured mirror folder, when it is set to a full path; none otherwise (also for a first
    // line longer than MaxLineBytes, which is logged).
    static std::optional<std::filesystem::path> ConfiguredFolder(const std::filesystem::path& settingsFolder);
    // The configured mirror folder when the folder that holds it exists (its drive is mounted).
    static std::optional<std::filesystem::path> SharedFolderIfDriveMounted(const std::filesystem::path& settingsFolder);

    // The mirrored files of the mirror that are newer and read (JSON whose root is an object or a
    // list), into the settings folder, keeping a one-time "<name>.bak-original" of each file
    // replaced; 0 when the mirror folder does not exist. A newer file that does not read leaves
    // the local one as it is, and is logged and told once per run (FileNotices).
    static int Pull(const std::filesystem::path& mirrorFolder, const std::filesystem::path& settingsFolder);
    // The mirrored files of the settings folder that are newer, into the mirror (no backups). The
    // mirror folder must exist: one that is gone (its drive unplugged, leaving the mount point) is
    // never made again on the local disk; MirrorFolderMissing is raised instead.
    static int Push(const std::filesystem::path& settingsFolder, const std::filesystem::path& mirrorFolder);

    // Copies each named file whose destination is missing or more than ToleranceSeconds older,
    // through "<name>.tmp" moved into place with the source's modification time; returns how
    // many. The destination folder must exist. Errors reach the caller; files copied before stay
    // copied.
    static int Copy(std::span<const std::string> names, const std::filesystem::path& source,
                    const std::filesystem::path& destination, bool backup);

private:
    // Whether `to` is missing or more than ToleranceSeconds older than `from`.
    static bool Newer(const std::filesystem::path& from, const std::filesystem::path& to);
    // Why a settings file does not read; none when it does.
    static std::optional<std::string> Unreadable(const std::filesystem::path& file);
};

}  // namespace vc::core::settings
