/*
 * Builds the one table that ties each MACD setting to its text key, label, group and limits;
 * MacdSettings::operator== compares through the same table.
 */
#include "Core/Indicators/Classic/MacdSettings.h"

namespace vc::core::indicators {

const common::FieldTable<MacdSettings>& MacdSettings::Fields() {
    using T = common::FieldTable<MacdSettings>;
    using S = MacdSettings;
    // Built on the first call and shared by reference afterwards, with thread-safe initialisation.
    // Each limit stands alone: the table entries do not relate Fast to Slow. A Signal of 1 is
    // allowed and makes the smoothing factor 2 / (1 + 1) = 1, so the signal repeats the MACD line
    // and the histogram is 0.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::Fast>("Fast", {.Label = "Media rápida", .Group = "MACD", .Minimum = 2, .Maximum = 200}),
            T::Member<&S::Slow>("Slow", {.Label = "Media lenta", .Group = "MACD", .Minimum = 3, .Maximum = 400}),
            T::Member<&S::Signal>("Signal", {.Label = "Señal",
                                             .Group = "MACD",
                                             .Minimum = 1,
                                             .Maximum = 100,
                                             .Tooltip = "Media exponencial de la línea MACD."}),
            T::Member<&S::MacdColor>("MacdColor", {.Label = "Color MACD", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::SignalColor>("SignalColor", {.Label = "Color señal", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::PositiveColor>(
                "PositiveColor", {.Label = "Color del histograma positivo", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::NegativeColor>(
                "NegativeColor", {.Label = "Color del histograma negativo", .Group = "Visual", .TextKind = "color"}),
        });
    return table;
}

}  // namespace vc::core::indicators
