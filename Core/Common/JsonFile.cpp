#include "Core/Common/JsonFile.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/StoredValues.h"

namespace fs = std::filesystem;

namespace vc::core::common {

bool JsonFile::IsObject(const JsonValue& value) noexcept { return value.is_object(); }

std::string JsonFile::WithUnread(const std::string& text, const JsonValue& unread) {
    if (!unread.is_object() || unread.empty()) return text;
    JsonValue root = JsonDocument::Parse(text);
    for (const auto& [name, value] : unread.items()) {
        const auto it = root.find(name);
        if (it == root.end())
            root[name] = value;
        else if (value.is_array() && it->is_array())
            for (const JsonValue& element : value) it->push_back(element);
    }
    return JsonWriter::Write(root);
}

bool JsonFile::IsListsByName(const JsonValue& root, bool (*isElement)(const JsonValue&)) {
    if (!root.is_object()) return false;
    if (root.empty()) return true;
    for (const auto& [name, value] : root.items()) {
        if (!value.is_array()) continue;
        if (value.empty()) return true;
        for (const auto& element : value)
            if (isElement(element)) return true;
    }
    return false;
}

bool JsonFile::HoldsAnyOf(const JsonValue& object, std::initializer_list<std::string_view> names) {
    if (!object.is_object() || object.empty()) return object.is_object();
    for (const std::string_view name : names)
        if (object.find(std::string(name)) != object.end()) return true;
    return false;
}

std::string JsonFile::RepeatedRecords(const JsonDocument::MemberPath& path) {
    return fmt::format("«{}» aparece más de una vez y la última borraría lo guardado en las anteriores",
                       JsonDocument::PathText(path));
}

JsonValue JsonFile::Parse(const fs::path& path, std::string_view text, const Rules& rules) {
    std::vector<JsonDocument::MemberPath> repeated;
    JsonValue root = JsonDocument::Parse(text, repeated);
    if (repeated.empty()) return root;
    for (const JsonDocument::MemberPath& member : repeated)
        if (rules.HoldsRecords && rules.HoldsRecords(member)) throw JsonError(RepeatedRecords(member));
    StoredValues::Teller tell(path);
    for (std::size_t i = 0; i < repeated.size(); ++i) {
        if (std::find(repeated.begin(), repeated.begin() + static_cast<std::ptrdiff_t>(i), repeated[i]) !=
            repeated.begin() + static_cast<std::ptrdiff_t>(i))
            continue;
        const auto times = std::count(repeated.begin(), repeated.end(), repeated[i]) + 1;
        tell(fmt::format("«{}» aparece {} veces; se usa la última.", JsonDocument::PathText(repeated[i]), times));
    }
    return root;
}

JsonFile::Loaded JsonFile::Load(const fs::path& path, std::string_view what, const ShapeCheck& shape, LogLevel level,
                                const Rules& rules) {
    std::shared_ptr<const JsonValue> root;
    Loaded result = LoadText(
        path, what,
        [&](std::string_view text) {
            root = std::make_shared<const JsonValue>(Parse(path, text, rules));
            return !shape || shape(*root);
        },
        level, rules.MaxBytes);
    if (result.Usable) result.Root = std::move(root);
    return result;
}

JsonFile::Loaded JsonFile::LoadSaved(const fs::path& path, std::string_view what, const ShapeCheck& shape,
                                     LogLevel level, const Rules& rules) {
    const std::optional<std::string> unwritten = BackgroundSaves::Unwritten(path);
    if (!unwritten) return Load(path, what, shape, level, rules);
    auto root = std::make_shared<const JsonValue>(Parse(path, *unwritten, rules));
    Loaded result;
    result.Usable = !shape || shape(*root);
    if (result.Usable) result.Root = std::move(root);
    return result;
}

std::optional<std::string> JsonFile::SavedText(const fs::path& path, std::uintmax_t maxBytes) {
    if (std::optional<std::string> unwritten = BackgroundSaves::Unwritten(path)) return unwritten;
    std::error_code ec;
    if (!fs::exists(path, ec) && !ec) return std::nullopt;
    return AtomicFile::ReadText(path, maxBytes);
}

JsonFile::Loaded JsonFile::LoadText(const fs::path& path, std::string_view what, const TextReader& read,
                                    LogLevel level, std::uintmax_t maxBytes) {
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    if (!exists && !ec) return {};

    std::string reason;
    try {
        if (ec) throw Error(fmt::format("No se pudo comprobar \"{}\": {}", path.string(), ec.message()));
        if (!read(AtomicFile::ReadText(path, maxBytes))) throw JsonError("El contenido no tiene la forma esperada");
        Loaded result;
        result.Usable = true;
        return result;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    return Aside(path, what, reason, level);
}

JsonFile::Loaded JsonFile::Aside(const fs::path& path, std::string_view what, const std::string& reason,
                                 LogLevel level) {
    // The file is there but unusable: keep it aside so that no save overwrites it.
    Loaded result;
    try {
        const fs::path aside = AtomicFile::KeepCorruptAside(path);
        result.Warning = fmt::format(
            "No se pudieron leer {} de \"{}\" ({}). El archivo se ha guardado aparte como \"{}\" y se usan los "
            "valores por defecto.",
            what, path.filename().string(), reason, aside.filename().string());
    } catch (const std::exception& e) {
        result.StillInPlace = true;
        result.Warning = fmt::format(
            "No se pudieron leer {} de \"{}\" ({}) ni apartar el archivo ({}). Se usan los valores por defecto y no "
            "se guardarán cambios sobre él.",
            what, path.filename().string(), reason, e.what());
    }
    switch (level) {
        case LogLevel::Debug: AppLog::Debug(result.Warning); break;
        case LogLevel::Info: AppLog::Info(result.Warning); break;
        case LogLevel::Warning: AppLog::Warning(result.Warning); break;
        case LogLevel::Error: AppLog::Error(result.Warning); break;
        case LogLevel::Critical: AppLog::Critical(result.Warning); break;
    }
    return result;
}

void JsonFile::PrepareOverwrite(const fs::path& path, std::string_view what, const ShapeCheck& shape,
                                LogLevel level, const Rules& rules) {
    const Loaded loaded = Load(path, what, shape, level, rules);
    if (loaded.StillInPlace)
        throw Error(fmt::format("No se guardan {} para no sobrescribir \"{}\", que no se puede leer ni apartar.", what,
                                path.filename().string()));
}

}  // namespace vc::core::common
