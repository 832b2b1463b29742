#include "Core/Settings/SettingsTransfer.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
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

int SettingsTransfer::Export(const fs::path& settingsFolder, const fs::path& bundlePath) {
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
            content = common::JsonDocument::Parse(common::AtomicFile::ReadText(settingsFolder / name));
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
    common::AtomicFile::WriteText(bundlePath, w.Take());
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

int SettingsTransfer::Import(const fs::path& bundlePath, const fs::path& settingsFolder) {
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

    std::error_code ec;
    fs::create_directories(settingsFolder, ec);
    if (ec)
        throw common::Error(fmt::format("No se pudo crear la carpeta \"{}\": {}", settingsFolder.string(), ec.message()));
    int count = 0;
    for (const auto& [name, value] : files->items()) {
        if (value.is_null() || !IsAllowedName(name)) continue;
        common::AtomicFile::WriteText(settingsFolder / name, common::JsonWriter::Write(value),
                                      {.Naming = common::TempNaming::AppendSuffix, .KeepOriginalCopy = true});
        ++count;
    }
    return count;
}

}  // namespace vc::core::settings
