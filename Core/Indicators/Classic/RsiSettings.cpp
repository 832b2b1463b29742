/*
 * Ties each RSI setting to its name, label, group and limits in one table, which the struct's
 * equality also uses.
 */
#include "Core/Indicators/Classic/RsiSettings.h"

namespace vc::core::indicators {

// The table is a function-local static, built at the first call and shared by reference
// afterwards.
const common::FieldTable<RsiSettings>& RsiSettings::Fields() {
    using T = common::FieldTable<RsiSettings>;
    using S = RsiSettings;
    // Oversold ends at 50 and Overbought begins there, so levels within these limits cannot cross
    // each other or the panel's fixed middle guide at 50.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::Period>(
                "Period", {.Label = "Periodo",
                           .Group = "RSI",
                           .Minimum = 2,
                           .Maximum = 200,
                           .Tooltip = "Velas que se usan para medir la fuerza relativa. 14 es el valor clásico."}),
            T::Member<&S::Overbought>("Overbought",
                                      {.Label = "Nivel de sobrecompra", .Group = "RSI", .Minimum = 50, .Maximum = 99}),
            T::Member<&S::Oversold>("Oversold",
                                    {.Label = "Nivel de sobreventa", .Group = "RSI", .Minimum = 1, .Maximum = 50}),
            T::Member<&S::Color>("Color", {.Label = "Color", .Group = "Visual", .TextKind = "color"}),
        });
    return table;
}

}  // namespace vc::core::indicators
