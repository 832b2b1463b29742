#include "Core/Hedge/HedgeSettingsStore.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"
#include "Core/Common/StoredValues.h"
#include "Core/Hedge/HedgeDocuments.h"

namespace vc::core::hedge {

using common::JsonFile;
using common::JsonValue;

namespace {

constexpr std::string_view SettingsWhat = "los ajustes de la cobertura";

// The settings of a parsed document, normalised; the defaults for the document null.
HedgeSettings ReadSettings(const JsonValue& root) {
    const auto settings = common::JsonSerializer::FromTree<std::optional<HedgeSettings>>(root);
    return settings ? settings->Normalized() : HedgeSettings{};
}

// The document null or a settings object; an object of other members only is another document,
// kept aside rather than read as the defaults.
bool IsSettings(const JsonValue& root) {
    return root.is_null() || JsonFile::HoldsAnyOf(root, {"Contracts", "EntryTimeframe", "ExitTimeframe", "ContextFilter",
                                                         "ContextTimeframe", "SwingLength", "SlippageTicks"});
}

}  // namespace

HedgeSettings HedgeSettingsStore::Load() {
    HedgeSettings settings;
    const JsonFile::Loaded loaded = JsonFile::LoadSaved(path_, SettingsWhat, [&](const JsonValue& root) {
        settings = ReadSettings(root);
        return IsSettings(root);
    });
    warning_ = loaded.Warning;
    if (!loaded.Root) return HedgeSettings{};
    // A count or a length out of its range, or an unknown timeframe, is told with the value used.
    if (loaded.Root->is_object()) {
        common::StoredValues::Teller tell(path_);
        for (const std::string& note : common::StoredValues::NotTakenAsWritten(*loaded.Root, settings, true))
            tell(note + ".");
    }
    return settings;
}

void HedgeSettingsStore::Save(const HedgeSettings& settings) {
    const std::string text = HedgeDocuments::WriteSettings(settings.Normalized());
    const auto isSettings = [](const JsonValue& root) {
        (void)ReadSettings(root);
        return IsSettings(root);
    };
    const JsonFile::Loaded existing = JsonFile::LoadSaved(path_, SettingsWhat, isSettings);
    if (!existing.Warning.empty()) warning_ = existing.Warning;
    if (existing.StillInPlace)
        throw common::Error(
            "No se guardan los ajustes de la cobertura para no sobrescribir un archivo que no se puede leer ni "
            "apartar.");
    common::BackgroundSaves::Save(path_, {.Naming = common::TempNaming::ReplaceExtension}, std::string(SettingsWhat), text,
                                  [path = path_, isSettings] { JsonFile::PrepareOverwrite(path, SettingsWhat, isSettings); });
}

}  // namespace vc::core::hedge
