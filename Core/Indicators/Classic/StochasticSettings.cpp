/*
 * Ties each stochastic setting to its name, label, group and limits in one table, which the
 * struct's equality also uses.
 */
#include "Core/Indicators/Classic/StochasticSettings.h"

namespace vc::core::indicators {

// Every caller gets the same table, created when it is first asked for.
const common::FieldTable<StochasticSettings>& StochasticSettings::Fields() {
    using T = common::FieldTable<StochasticSettings>;
    using S = StochasticSettings;
    // KPeriod starts at 2, as a window of one candle would only place the close within its own
    // candle. KSmooth 1 selects the branch of KdPanel that copies the raw values, and DPeriod 1
    // lays %D on %K.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::KPeriod>("KPeriod",
                                   {.Label = "Periodo %K", .Group = "Estocástico", .Minimum = 2, .Maximum = 200}),
            T::Member<&S::KSmooth>("KSmooth", {.Label = "Suavizado %K",
                                               .Group = "Estocástico",
                                               .Minimum = 1,
                                               .Maximum = 50,
                                               .Tooltip = "1 es el estocástico rápido; 3 el lento."}),
            T::Member<&S::DPeriod>("DPeriod", {.Label = "Periodo %D",
                                               .Group = "Estocástico",
                                               .Minimum = 1,
                                               .Maximum = 50,
                                               .Tooltip = "Media de %K que hace de línea de señal."}),
            T::Member<&S::KColor>("KColor", {.Label = "Color %K", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::DColor>("DColor", {.Label = "Color %D", .Group = "Visual", .TextKind = "color"}),
        });
    return table;
}

}  // namespace vc::core::indicators
