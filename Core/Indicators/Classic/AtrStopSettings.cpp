/*
 * Builds the one table that ties each ATR stop setting to its text key and to its label, group and
 * limits; AtrStopSettings::operator== compares through the same table, so an entry added or
 * dropped here also changes which settings count as equal.
 */
#include "Core/Indicators/Classic/AtrStopSettings.h"

namespace vc::core::indicators {

const common::FieldTable<AtrStopSettings>& AtrStopSettings::Fields() {
    using T = common::FieldTable<AtrStopSettings>;
    using S = AtrStopSettings;
    // Built on the first call and shared by reference afterwards; C++ makes that first
    // initialisation thread-safe. The defaults fit the limits given here: a Multiplier of 3.0 lies
    // five steps of 0.5 above the minimum of 0.5.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::Period>("Period",
                                  {.Label = "Periodo del ATR", .Group = "ATR Stop-loss", .Minimum = 1, .Maximum = 200}),
            T::Member<&S::Multiplier>("Multiplier", {.Label = "Multiplicador",
                                                     .Group = "ATR Stop-loss",
                                                     .Minimum = 0.5,
                                                     .Maximum = 20,
                                                     .Step = 0.5,
                                                     .Tooltip = "Distancia del stop al cierre, en veces el ATR."}),
            T::Member<&S::LongColor>("LongColor",
                                     {.Label = "Color del stop en largos", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::ShortColor>("ShortColor",
                                      {.Label = "Color del stop en cortos", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::LineWidth>("LineWidth",
                                     {.Label = "Grosor de la línea", .Group = "Visual", .Minimum = 1, .Maximum = 6}),
        });
    return table;
}

}  // namespace vc::core::indicators
