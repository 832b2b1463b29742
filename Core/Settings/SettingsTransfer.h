#pragma once
// Which files of the settings folder are the user's settings, and the bundle that carries them to
// another machine: {"format": "veltranocharts-settings", "version": 2, "files": {name: content}}.
// Connection profiles, the journal, the terms record, strategy files, databases and logs never
// travel.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/BackgroundSaves.h"

namespace vc::core::settings {

class SettingsTransfer {
public:
    static constexpr std::string_view Format = "veltranocharts-settings";
    static constexpr int Version = 2;
    static constexpr std::string_view BackupSuffix = ".bak-original";
    static constexpr std::array<std::string_view, 6> FixedFiles = {
        "preferences.json", "indicators.json", "indicator_settings.json",
        "favorites.json",   "copy_groups.json", "hotkeys.json"};
    // Part of the bundle, never mirrored.
    static constexpr std::array<std::string_view, 2> ExportOnlyFiles = {"workspace.json", "workspace.net.json"};
    // File-name patterns ("*": any run of characters) matched at the top of the folder.
    static constexpr std::array<std::string_view, 2> Patterns = {"drawings*.json", "indicators-side*.json"};

    // The settings files present in the folder: the fixed files in their order, the files of each
    // pattern in ordinal order, then the export-only files; each name once.
    static std::vector<std::string> SettingsFiles(const std::filesystem::path& folder);
    // SettingsFiles without the export-only files.
    static std::vector<std::string> MirroredFiles(const std::filesystem::path& folder);

    // Hands the bundle (indented) to its file's writer thread, which writes it through
    // "<name>.tmp" and a rename, and returns how many files it holds; a settings file that cannot be
    // read or is not JSON is left out, one whose save is not written yet is taken as saved.
    // `written` is told when the bundle is written or its write failed (the Spanish reason), which
    // leaves a previous bundle as it was. A folder that does not exist is an Error, nothing handed.
    static int Export(const std::filesystem::path& settingsFolder, const std::filesystem::path& bundlePath,
                      common::BackgroundSaves::Written written = nullptr);

    // Whether a member name of a bundle may be restored: a plain file name (no folder separator,
    // no control character) that is a fixed or export-only file, or "drawings…json" /
    // "indicators-side…json" (exact letter case).
    static bool IsAllowedName(std::string_view name);

    // Restores the bundle's allowed, non-null members into the folder and returns how many: each is
    // handed to its file's writer thread (the one its store saves through, in order with those
    // saves), which creates the folder, keeps a one-time "<name>.bak-original" of a file it replaces
    // and writes through a temporary file. `written` is told once every one has been written or
    // failed: empty, or the first Spanish reason (the others are still written). A file that is not
    // JSON or not a bundle is refused with an InvalidDataError before anything is handed over.
    static int Import(const std::filesystem::path& bundlePath, const std::filesystem::path& settingsFolder,
                      common::BackgroundSaves::Written written = nullptr);
};

}  // namespace vc::core::settings
