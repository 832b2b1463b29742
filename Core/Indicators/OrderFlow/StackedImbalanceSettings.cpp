/*
 * Binds the three stacked-imbalance thresholds to their names, Spanish labels, group and value
 * limits in one table. The settings struct compares itself through this table, so a field left out
 * here would not take part in equality.
 */
#include "Core/Indicators/OrderFlow/StackedImbalanceSettings.h"

namespace vc::core::indicators {

const common::FieldTable<StackedImbalanceSettings>& StackedImbalanceSettings::Fields() {
    using T = common::FieldTable<StackedImbalanceSettings>;
    using S = StackedImbalanceSettings;
    // The function-local static is built once, on the first call, even when several threads arrive
    // together; later calls get a reference to the same object and build nothing.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::Ratio>("Ratio", {.Label = "Proporción del desequilibrio (x)",
                                           .Group = "Detección",
                                           .Minimum = 1,
                                           .Maximum = 50,
                                           .Step = 0.5}),
            T::Member<&S::MinVolume>("MinVolume", {.Label = "Volumen mínimo del nivel",
                                                   .Group = "Detección",
                                                   .Minimum = 0,
                                                   .Maximum = 100000,
                                                   .Step = 1}),
            T::Member<&S::StackedLevels>(
                "StackedLevels", {.Label = "Niveles contiguos", .Group = "Detección", .Minimum = 2, .Maximum = 20}),
        });
    return table;
}

}  // namespace vc::core::indicators
