#include "Core/Settings/SettingsMirror.h"

#include <chrono>
#include <system_error>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/Text.h"
#include "Core/Settings/SettingsTransfer.h"

namespace fs = std::filesystem;

namespace vc::core::settings {

std::optional<fs::path> SettingsMirror::ConfiguredFolder(const fs::path& settingsFolder) {
    const fs::path setting = settingsFolder / std::string(FolderSettingFile);
    std::error_code ec;
    if (!fs::is_regular_file(setting, ec)) return std::nullopt;
    std::string text;
    try {
        text = common::AtomicFile::ReadText(setting);
    } catch (const common::Error&) {
        return std::nullopt;
    }
    const std::string_view line = common::Text::Trim(std::string_view(text).substr(0, text.find_first_of("\r\n")));
    if (line.empty()) return std::nullopt;
    fs::path folder(line);
    if (!folder.is_absolute()) return std::nullopt;
    return folder.lexically_normal();
}

std::optional<fs::path> SettingsMirror::SharedFolderIfDriveMounted(const fs::path& settingsFolder) {
    std::optional<fs::path> folder = ConfiguredFolder(settingsFolder);
    if (!folder) return std::nullopt;
    fs::path parent = folder->parent_path();
    if (folder->filename().empty()) parent = parent.parent_path();  // a trailing separator
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) return std::nullopt;
    return folder;
}

int SettingsMirror::Pull(const fs::path& mirrorFolder, const fs::path& settingsFolder) {
    std::error_code ec;
    if (!fs::is_directory(mirrorFolder, ec)) return 0;
    const auto names = SettingsTransfer::MirroredFiles(mirrorFolder);
    return Copy(names, mirrorFolder, settingsFolder, true);
}

int SettingsMirror::Push(const fs::path& settingsFolder, const fs::path& mirrorFolder) {
    const auto names = SettingsTransfer::MirroredFiles(settingsFolder);
    return Copy(names, settingsFolder, mirrorFolder, false);
}

int SettingsMirror::Copy(std::span<const std::string> names, const fs::path& source, const fs::path& destination,
                         bool backup) {
    fs::create_directories(destination);
    int count = 0;
    for (const std::string& name : names) {
        const fs::path from = source / name;
        const fs::path to = destination / name;
        const fs::file_time_type sourceTime = fs::last_write_time(from);
        const bool exists = fs::exists(to);
        if (exists) {
            const std::chrono::duration<double> newer = sourceTime - fs::last_write_time(to);
            if (newer.count() <= ToleranceSeconds) continue;
            const fs::path original = common::AtomicFile::OriginalCopyPathFor(to);
            if (backup && !fs::exists(original)) fs::copy_file(to, original, fs::copy_options::skip_existing);
        }
        const fs::path temp = common::AtomicFile::TempPathFor(to, common::TempNaming::AppendSuffix);
        fs::copy_file(from, temp, fs::copy_options::overwrite_existing);
        fs::last_write_time(temp, sourceTime);
        fs::rename(temp, to);
        ++count;
    }
    return count;
}

}  // namespace vc::core::settings
