/*
 * Describes the restart period, colour and width of the VWAP line in a table that is built once
 * and also serves for comparing settings.
 */
#include "Core/Indicators/OrderFlow/VwapSettings.h"

namespace vc::core::indicators {

namespace {

// These values must match the names in VwapAnchor, since the calculation compares against those.
// Labels pair with them by position, "week" with "Semanal", so both arrays have to change
// together.
constexpr std::string_view AnchorChoices[] = {"day", "week", "month"};
constexpr std::string_view AnchorLabels[] = {"Diario", "Semanal", "Mensual"};

}  // namespace

const common::FieldTable<VwapSettings>& VwapSettings::Fields() {
    using T = common::FieldTable<VwapSettings>;
    using S = VwapSettings;
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::Anchor>(
                "Anchor",
                {.Label = "Reinicio", .Group = "VWAP", .Choices = AnchorChoices, .ChoiceLabels = AnchorLabels}),
            T::Member<&S::Color>("Color", {.Label = "Color", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::LineWidth>("LineWidth",
                                     {.Label = "Grosor de la linea", .Group = "Visual", .Minimum = 1, .Maximum = 6}),
        });
    return table;
}

}  // namespace vc::core::indicators
