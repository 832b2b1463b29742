/*
 * Finds the mirror folder named in the settings folder and copies settings files one way at a
 * time, into the settings folder or out to the mirror. Both directions take their names from
 * SettingsTransfer::MirroredFiles and end in Copy, where Newer decides file by file from
 * modification times alone. The incoming direction first drops newer files that do not parse, so a
 * damaged copy cannot win by its date. Nothing is remembered between calls: the times Copy stamps
 * on its copies are what stops a file from travelling back.
 */
#include "Core/Settings/SettingsMirror.h"

#include <chrono>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/Text.h"
#include "Core/Settings/SettingsTransfer.h"

namespace fs = std::filesystem;

namespace vc::core::settings {

std::optional<fs::path> SettingsMirror::ConfiguredFolder(const fs::path& settingsFolder) {
    const fs::path setting = settingsFolder / std::string(FolderSettingFile);
    std::error_code ec;
    if (!fs::is_regular_file(setting, ec)) return std::nullopt;
    // Only the first line counts, and a path is never longer than MaxLineBytes: a huge file is
    // not read whole (nor its line carried into every log line).
    std::ifstream in(setting, std::ios::binary);
    // The extra byte tells a line of exactly 4096 bytes, whose line end is then the 4097th, from a
    // longer one, which fills the buffer with no line end.
    std::string text(MaxLineBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string::npos && text.size() > MaxLineBytes) {
        common::AppLog::Warning(fmt::format("La primera línea de \"{}\" pasa de {} bytes: no es una carpeta; no se "
                                            "usa espejo de ajustes",
                                            setting.string(), MaxLineBytes));
        return std::nullopt;
    }
    // With no line end, `end` is npos and substr takes the whole text.
    const std::string_view line = common::Text::Trim(std::string_view(text).substr(0, end));
    if (line.empty()) return std::nullopt;
    fs::path folder(line);
    // A relative path would depend on the process's working directory.
    if (!folder.is_absolute()) return std::nullopt;
    return folder.lexically_normal();
}

std::optional<fs::path> SettingsMirror::SharedFolderIfDriveMounted(const fs::path& settingsFolder) {
    std::optional<fs::path> folder = ConfiguredFolder(settingsFolder);
    if (!folder) return std::nullopt;
    fs::path parent = folder->parent_path();
    // For "/mnt/usb/mirror/" the first parent_path only drops the separator; the second gives
    // "/mnt/usb", the folder to test.
    if (folder->filename().empty()) parent = parent.parent_path();  // a trailing separator
    std::error_code ec;
    // Only the parent is tested, so the folder returned may itself be missing; Push then throws
    // MirrorFolderMissing.
    if (!fs::is_directory(parent, ec)) return std::nullopt;
    return folder;
}

int SettingsMirror::Pull(const fs::path& mirrorFolder, const fs::path& settingsFolder) {
    std::error_code ec;
    if (!fs::is_directory(mirrorFolder, ec)) return 0;
    std::vector<std::string> names;
    for (std::string& name : SettingsTransfer::MirroredFiles(mirrorFolder)) {
        // A newer mirror copy that does not read never replaces the local file.
        if (Newer(mirrorFolder / name, settingsFolder / name)) {
            if (const std::optional<std::string> why = Unreadable(mirrorFolder / name)) {
                const std::string text = fmt::format("«{}» del espejo de ajustes ({}) no se puede leer ({}); se "
                                                     "mantiene el de este equipo.",
                                                     name, mirrorFolder.string(), *why);
                if (common::FileNotices::Add(text, text, common::NoticeKind::Other)) common::AppLog::Warning(text);
                continue;
            }
        }
        // Files that are not newer also go on the list, unparsed, because Copy skips them by the
        // same test.
        names.push_back(std::move(name));
    }
    fs::create_directories(settingsFolder);
    return Copy(names, mirrorFolder, settingsFolder, true);
}

bool SettingsMirror::Newer(const fs::path& from, const fs::path& to) {
    if (!fs::exists(to)) return true;
    const std::chrono::duration<double> newer = fs::last_write_time(from) - fs::last_write_time(to);
    // Exactly one second apart is not newer. With 10:00:05.0 against 10:00:03.5 the difference is
    // 1.5, so the file is copied; the other way round it is -1.5 and nothing moves.
    return newer.count() > ToleranceSeconds;
}

std::optional<std::string> SettingsMirror::Unreadable(const fs::path& file) {
    try {
        const common::JsonValue root = common::JsonDocument::Parse(common::AtomicFile::ReadText(file, common::JsonFile::DefaultMaxBytes));
        // A bare number or string is valid JSON but still counts as unreadable.
        if (!root.is_object() && !root.is_array()) return std::string("no es un objeto ni una lista JSON");
        return std::nullopt;
    } catch (const common::Error& e) {
        return std::string(e.what());
    }
}

int SettingsMirror::Push(const fs::path& settingsFolder, const fs::path& mirrorFolder) {
    std::error_code ec;
    if (!fs::exists(mirrorFolder, ec))
        throw MirrorFolderMissing(fmt::format("La carpeta del espejo de ajustes «{}» no está", mirrorFolder.string()));
    const auto names = SettingsTransfer::MirroredFiles(settingsFolder);
    return Copy(names, settingsFolder, mirrorFolder, false);
}

int SettingsMirror::Copy(std::span<const std::string> names, const fs::path& source, const fs::path& destination,
                         bool backup) {
    int count = 0;
    for (const std::string& name : names) {
        const fs::path from = source / name;
        const fs::path to = destination / name;
        // Read before the copy: if the source is saved meanwhile, the copy carries the older time
        // and the source can still count as newer next time.
        const fs::file_time_type sourceTime = fs::last_write_time(from);
        if (!Newer(from, to)) continue;
        if (fs::exists(to)) {
            const fs::path original = common::AtomicFile::OriginalCopyPathFor(to);
            // The backup has to be taken before the rename below replaces the file; an existing
            // one is kept, so it holds the earliest content.
            if (backup && !fs::exists(original)) fs::copy_file(to, original, fs::copy_options::skip_existing);
        }
        const fs::path temp = common::AtomicFile::TempPathFor(to, common::TempNaming::AppendSuffix);
        fs::copy_file(from, temp, fs::copy_options::overwrite_existing);
        // Stamped before the rename, so the file never appears under its final name with the time
        // of copying, which would make it look newer than its source.
        fs::last_write_time(temp, sourceTime);
        fs::rename(temp, to);
        ++count;
    }
    return count;
}

}  // namespace vc::core::settings
