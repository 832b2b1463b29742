/*
 * Ties the settings of the RSI, of the stochastic taken over it and of the two smoothings to their
 * names, labels and limits in one table, which the struct's equality also uses.
 */
#include "Core/Indicators/Classic/StochRsiSettings.h"

namespace vc::core::indicators {

// Returns the same table object on each call, so references to it stay valid.
const common::FieldTable<StochRsiSettings>& StochRsiSettings::Fields() {
    using T = common::FieldTable<StochRsiSettings>;
    using S = StochRsiSettings;
    // The two periods start at 2, while the smoothings may be 1: KSmooth 1 leaves %K as the raw
    // values, and DPeriod 1 makes %D equal to %K. The options inside an entry must follow their
    // type's declaration order.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::RsiPeriod>(
                "RsiPeriod", {.Label = "Periodo RSI", .Group = "RSI-Estocástico", .Minimum = 2, .Maximum = 200}),
            T::Member<&S::StochPeriod>("StochPeriod",
                                       {.Label = "Periodo estocástico",
                                        .Group = "RSI-Estocástico",
                                        .Minimum = 2,
                                        .Maximum = 200,
                                        .Tooltip = "Velas sobre las que se busca el máximo y mínimo del RSI."}),
            T::Member<&S::KSmooth>("KSmooth",
                                   {.Label = "Suavizado %K", .Group = "RSI-Estocástico", .Minimum = 1, .Maximum = 50}),
            T::Member<&S::DPeriod>("DPeriod",
                                   {.Label = "Periodo %D", .Group = "RSI-Estocástico", .Minimum = 1, .Maximum = 50}),
            T::Member<&S::KColor>("KColor", {.Label = "Color %K", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::DColor>("DColor", {.Label = "Color %D", .Group = "Visual", .TextKind = "color"}),
        });
    return table;
}

}  // namespace vc::core::indicators
