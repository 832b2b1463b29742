#include "Core/Settings/SettingsTransfer.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Settings/InvalidDataError.h"

namespace fs = std::filesystem;

namespace vc::core::settings {

using common::JsonValue;

namespace {

bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A pattern "<prefix>*<suffix>", letter case exact.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
    const std::size_t star = pattern.find('*');
    const std::string_view prefix = pattern.substr(0, star);
    const std::string_view suffix = pattern.substr(star + 1);
    return name.size() >= prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
           name.substr(name.size() - suffix.size()) == suffix;
}

void AddOnce(std::vector<std::string>& names, std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

// How the store of a settings file writes it, so that a restored file and the store's own saves go
// through one writer of the same form: the indicator and drawings files through "<stem>.tmp", the
// indicators and the workspace without a ".bak-original" of their own.
common::AtomicWriteOptions StoreWriteOptions(std::string_view name) {
    const bool indicators = name == "indicators.json" || MatchesPattern(name, "indicators-side*.json");
    const bool replaced = indicators || MatchesPattern(name, "drawings*.json");
    const bool uncopied = indicators || name.starts_with("workspace");
    return {.Naming = replaced ? common::TempNaming::ReplaceExtension : common::TempNaming::AppendSuffix,
            .KeepOriginalCopy = !uncopied};
}

// Tells `written` once every one of `count` writes has ended: empty, or the first reason.
class WritesEnded {
public:
    WritesEnded(int count, common::BackgroundSaves::Written written) : left_(count), written_(std::move(written)) {}

    void Ended(const std::string& error) {
        std::string told;
        {
            std::lock_guard lock(mutex_);
            if (!error.empty() && error_.empty()) error_ = error;
            if (--left_ != 0) return;
            told = error_;
        }
        if (written_) written_(told);
    }

private:
    std::mutex mutex_;
    int left_;
    std::string error_;
    const common::BackgroundSaves::Written written_;
};

}  // namespace

std::vector<std::string> SettingsTransfer::SettingsFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const std::string_view fixed : FixedFiles)
        if (IsFile(folder / std::string(fixed))) AddOnce(names, std::string(fixed));
    std::vector<std::string> present;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (IsFile(it->path())) present.push_back(it->path().filename().string());
    for (const std::string_view pattern : Patterns) {
        std::vector<std::string> matched;
        for (const std::string& name : present)
            if (MatchesPattern(name, pattern)) matched.push_back(name);
        std::sort(matched.begin(), matched.end());
        for (std::string& name : matched) AddOnce(names, std::move(name));
    }
    for (const std::string_view only : ExportOnlyFiles)
        if (IsFile(folder / std::string(only))) AddOnce(names, std::string(only));
    return names;
}

std::vector<std::string> SettingsTransfer::MirroredFiles(const fs::path& folder) {
    std::vector<std::string> names = SettingsFiles(folder);
    std::erase_if(names, [](const std::string& name) {
        return std::find(ExportOnlyFiles.begin(), ExportOnlyFiles.end(), name) != ExportOnlyFiles.end();
    });
    return names;
}

int SettingsTransfer::Export(const fs::path& settingsFolder, const fs::path& bundlePath,
                             common::BackgroundSaves::Written written) {
    common::JsonWriter w;
    w.BeginObject();
    w.Key("format");
    w.String(Format);
    w.Key("version");
    w.Integer(Version);
    w.Key("files");
    w.BeginObject();
    int count = 0;
    for (const std::string& name : SettingsFiles(settingsFolder)) {
        JsonValue content;
        try {
            // What is in use: a save of the file not written yet, else the file.
            content = common::JsonDocument::Parse(
                common::JsonFile::SavedText(settingsFolder / name, std::numeric_limits<std::uintmax_t>::max())
                    .value_or(std::string()));
        } catch (const common::Error&) {
            continue;  // unreadable or not JSON: left out
        }
        w.Key(name);
        w.Value(content);
        ++count;
    }
    w.EndObject();
    w.EndObject();
    // Into the folder chosen, never a new one; through a temporary file and a rename, so that a
    // failed or interrupted export leaves the previous bundle whole.
    std::error_code ec;
    if (bundlePath.has_parent_path() && !fs::is_directory(bundlePath.parent_path(), ec))
        throw common::Error(fmt::format("No se pudo escribir \"{}\": la carpeta no existe", bundlePath.string()));
    common::BackgroundSaves::Save(bundlePath, {}, "la exportación de ajustes", w.Take(), nullptr, std::move(written));
    return count;
}

bool SettingsTransfer::IsAllowedName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) return false;
    }
    if (std::find(FixedFiles.begin(), FixedFiles.end(), name) != FixedFiles.end()) return true;
    if (std::find(ExportOnlyFiles.begin(), ExportOnlyFiles.end(), name) != ExportOnlyFiles.end()) return true;
    return std::any_of(Patterns.begin(), Patterns.end(),
                       [&](std::string_view pattern) { return MatchesPattern(name, pattern); });
}

int SettingsTransfer::Import(const fs::path& bundlePath, const fs::path& settingsFolder,
                             common::BackgroundSaves::Written written) {
    const std::string text = common::AtomicFile::ReadText(bundlePath);
    JsonValue root;
    try {
        root = common::JsonDocument::Parse(text);
    } catch (const common::JsonError&) {
        std::throw_with_nested(InvalidDataError("El fichero no es un JSON legible"));
    }
    const auto format = root.is_object() ? root.find("format") : root.end();
    const auto files = root.is_object() ? root.find("files") : root.end();
    if (!root.is_object() || format == root.end() || !format->is_string() || format->get<std::string>() != Format ||
        files == root.end() || !files->is_object())
        throw InvalidDataError("El fichero no es una exportación de ajustes de VeltranoCharts");

    std::vector<std::pair<std::string, std::string>> restored;
    for (const auto& [name, value] : files->items())
        if (!value.is_null() && IsAllowedName(name)) restored.emplace_back(name, common::JsonWriter::Write(value));
    const auto ended = std::make_shared<WritesEnded>(static_cast<int>(restored.size()), std::move(written));
    if (restored.empty()) ended->Ended({});
    // Each to its file's writer, which creates the folder: in order with the saves of the store that
    // keeps the file, whose loads see it at once.
    for (auto& [name, text] : restored) {
        const fs::path target = settingsFolder / name;
        common::BackgroundSaves::Save(
            target, StoreWriteOptions(name), "los ajustes importados (" + name + ")", std::move(text),
            [target] { common::AtomicFile::KeepOriginalCopyOf(target); },
            [ended](const std::string& error) { ended->Ended(error); });
    }
    return static_cast<int>(restored.size());
}

}  // namespace vc::core::settings
