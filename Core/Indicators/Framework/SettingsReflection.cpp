/*
 * Finds a settings type's fields at run time through the JSON context and words the short summary
 * of their labels.
 */
#include "Core/Indicators/Framework/SettingsReflection.h"

#include <fmt/format.h>

#include "Core/Indicators/Framework/IndicatorSettingsJson.h"

namespace vc::core::indicators {

std::vector<SettingField> SettingsReflection::FieldsOf(std::type_index settingsType) {
    const IndicatorSettingsType* type = IndicatorSettingsJson::Default().GetTypeInfo(settingsType);
    // An unserved type, or one without a field function, gives an empty list, not an error.
    if (!type || !type->Fields) return {};
    return type->Fields();
}

std::string SettingsReflection::Summary(std::span<const SettingField> fields) {
    constexpr size_t Shown = 6;
    std::string text = "Ajustes: ";
    for (size_t i = 0; i < fields.size() && i < Shown; ++i) {
        if (i > 0) text += ", ";
        text += fields[i].Info().Label;
    }
    // Eight fields give six labels and " y 2 más"; exactly six give no suffix.
    if (fields.size() > Shown) text += fmt::format(" y {} más", fields.size() - Shown);
    return text;
}

}  // namespace vc::core::indicators
