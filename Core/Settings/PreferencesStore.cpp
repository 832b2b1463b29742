#include "Core/Settings/PreferencesStore.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/StoredValues.h"

namespace vc::core::settings {

using common::JsonFile;
using common::JsonValue;

namespace {

constexpr std::string_view PreferencesWhat = "las preferencias";
constexpr const char* SoundsKey = "sounds";
constexpr std::string_view SecretKey = "ntfy_topic";

// An object holding at least one preference (or nothing): an object of other members only is
// another document, kept aside rather than read as the defaults.
bool UsablePreferences(const JsonValue& root) {
    if (!root.is_object()) return false;
    if (root.empty() || root.contains(SoundsKey)) return true;
    for (const auto& field : Preferences::Fields().Fields())
        if (root.contains(field.Name)) return true;
    return false;
}

}  // namespace

Preferences PreferencesStore::Load() {
    const JsonFile::Loaded loaded = JsonFile::Load(path_, PreferencesWhat, UsablePreferences);
    warning_ = loaded.Warning;
    if (!loaded.Root) return Preferences{}.Normalized();
    const JsonValue& root = *loaded.Root;
    std::vector<std::string> notes;

    Preferences p = common::JsonSerializer::ReadRecordLenient(root, Preferences{});
    // A file written before the side panes had their own lists gives them the main chart's list.
    if (!root.contains("quick_timeframes_pane_top")) p.QuickTimeframesTopPane = p.QuickTimeframes;
    if (!root.contains("quick_timeframes_pane_bottom")) p.QuickTimeframesBottomPane = p.QuickTimeframes;

    sounds::SoundSettings sounds;
    if (const auto it = root.find(SoundsKey); it != root.end() && it->is_object()) {
        for (const auto& event : sounds::SoundEvents::Events) {
            const auto member = it->find(std::string(event.Key));
            if (member == it->end()) continue;
            if (member->is_string())
                sounds = sounds.With(event.Key, member->get<std::string>());
            else
                notes.push_back(common::StoredValues::WrongKind(fmt::format("{} › {}", SoundsKey, event.Key), *member,
                                                                common::JsonValueKind::String,
                                                                "\"" + sounds.For(event.Key) + "\""));
        }
    } else if (it != root.end()) {
        notes.push_back(common::StoredValues::WrongKind(SoundsKey, *it, common::JsonValueKind::Record,
                                                        "los sonidos por defecto"));
    }
    p.Sounds = std::move(sounds);
    const Preferences used = p.Normalized();
    // Values of the wrong kind, and numbers brought into their ranges, are told with the value used.
    std::vector<std::string> replaced = common::StoredValues::NotTakenAsWritten(root, used, false, SecretKey);
    replaced.insert(replaced.end(), notes.begin(), notes.end());
    common::StoredValues::Teller tell(path_);
    for (const std::string& note : replaced) tell(note + ".");
    return used;
}

void PreferencesStore::Save(const Preferences& preferences) {
    // An unusable file is moved aside here, so the write below never replaces it.
    const JsonFile::Loaded existing = JsonFile::Load(path_, PreferencesWhat, UsablePreferences);
    if (!existing.Warning.empty()) warning_ = existing.Warning;
    if (existing.StillInPlace)
        throw common::Error("No se guardan las preferencias para no sobrescribir un archivo que no se puede leer ni "
                            "apartar.");
    JsonValue root = existing.Root ? *existing.Root : JsonValue::object();

    const Preferences p = preferences.Normalized();
    // The record's own text, read back as a tree, so that its values carry the writer's forms.
    const JsonValue fields = common::JsonDocument::Parse(common::JsonSerializer::ToText(p));
    for (auto it = fields.begin(); it != fields.end(); ++it) root[it.key()] = it.value();
    JsonValue sounds = JsonValue::object();
    for (const auto& [event, sound] : p.Sounds.Items()) sounds[event] = sound;
    root[SoundsKey] = std::move(sounds);

    common::AtomicFile::WriteText(path_, common::JsonWriter::Write(root),
                                  {.Naming = common::TempNaming::AppendSuffix, .KeepOriginalCopy = true});
}

Preferences PreferencesStore::SaveChanges(const Preferences& before, const Preferences& after) {
    std::error_code error;
    Preferences merged = after;
    if (std::filesystem::exists(path_, error)) {
        merged = Load();
        if (!warning_.empty()) merged = after;  // an unusable file was set aside: nothing to merge with
        for (const auto& field : Preferences::Fields().Fields())
            if (field.Equal && field.Assign && !field.Equal(before, after)) field.Assign(merged, after);
        if (!(before.Sounds == after.Sounds)) merged.Sounds = after.Sounds;
    }
    Save(merged);
    return merged.Normalized();
}

}  // namespace vc::core::settings
