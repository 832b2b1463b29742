#include "Core/Indicators/Framework/Indicator.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Indicators/Framework/IndicatorSettingsJson.h"

namespace vc::core::indicators {

using common::JsonValue;

common::JsonValue Indicator::SettingsToJson(const IndicatorSettings& settings) const {
    const IndicatorSettingsType& type =
        IndicatorSettingsJson::Default().RequireRecord(SettingsType(), SettingsTypeName());
    if (!settings.HasValue()) return JsonValue(nullptr);
    common::JsonWriter writer;
    type.Write(writer, settings);
    // The writer's own text, so that every number keeps the digits it is written with.
    return common::JsonDocument::Parse(writer.Take());
}

std::optional<IndicatorSettings> Indicator::SettingsFromJson(const JsonValue* node) const {
    const IndicatorSettingsType& type =
        IndicatorSettingsJson::Default().RequireRecord(SettingsType(), SettingsTypeName());
    if (node && node->is_object()) {
        JsonValue merged = SettingsToJson(DefaultSettings());
        if (merged.is_object()) {
            // Exact, case-sensitive names: a known key keeps its place, an unknown one is appended.
            for (auto it = node->begin(); it != node->end(); ++it) merged[it.key()] = it.value();
            return type.Read(merged);
        }
    }
    if (!node || node->is_null()) return std::nullopt;
    return type.Read(*node);
}

}  // namespace vc::core::indicators
