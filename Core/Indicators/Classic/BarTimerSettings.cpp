/*
 * Builds the one table that ties each bar timer setting to its text key and, for those with a
 * dialog row, to its label and limits; BarTimerSettings::operator== compares through the same
 * table.
 */
#include "Core/Indicators/Classic/BarTimerSettings.h"

namespace vc::core::indicators {

const common::FieldTable<BarTimerSettings>& BarTimerSettings::Fields() {
    using T = common::FieldTable<BarTimerSettings>;
    using S = BarTimerSettings;
    // Built once, on the first call, and returned by reference afterwards. BottomInset is listed
    // with its key alone: it has no label or limits, yet it still belongs to the table and so to
    // the comparison. The minimum of 0 for WarningSeconds is a meaningful choice, since
    // BarTimer::IsWarning then returns false for any time left.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::WarningSeconds>("WarningSeconds", {.Label = "Avisar en los últimos segundos (0 = nunca)",
                                                             .Group = "Visual",
                                                             .Minimum = 0,
                                                             .Maximum = 60}),
            T::Member<&S::ShowProgress>("ShowProgress", {.Label = "Barra de progreso de la vela", .Group = "Visual"}),
            T::Member<&S::TextColor>("TextColor", {.Label = "Color del texto", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::WarningColor>("WarningColor",
                                        {.Label = "Color del aviso", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::BackgroundColor>("BackgroundColor",
                                           {.Label = "Color de fondo", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::ProgressColor>(
                "ProgressColor", {.Label = "Color de la barra de progreso", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::BottomInset>("BottomInset"),
        });
    return table;
}

}  // namespace vc::core::indicators
