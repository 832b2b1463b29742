/*
 * Passes strategy lists and presets through JsonSerializer in both directions, leaving its errors
 * to the caller; the reads ask for an optional so that a null document stays distinct from an
 * empty list or a default preset.
 */
#include "Core/AutoStrategies/StrategyDocuments.h"

#include "Core/Common/JsonSerializer.h"

namespace vc::core::autostrategies {

using common::JsonSerializer;

std::string StrategyDocuments::WriteList(std::span<const AutoStrategySettings> list) {
    // Plain settings are written, but ReadList returns optional elements, so whoever reads the
    // list back must check each entry.
    return JsonSerializer::ToText(std::vector<AutoStrategySettings>(list.begin(), list.end()));
}

std::optional<StrategyDocuments::SettingsList> StrategyDocuments::ReadList(std::string_view text) {
    return JsonSerializer::FromText<std::optional<SettingsList>>(text);
}

std::string StrategyDocuments::WritePreset(const std::optional<StrategyPreset>& preset) {
    return JsonSerializer::ToText(preset);
}

std::optional<StrategyPreset> StrategyDocuments::ReadPreset(std::string_view text) {
    return JsonSerializer::FromText<std::optional<StrategyPreset>>(text);
}

}  // namespace vc::core::autostrategies
