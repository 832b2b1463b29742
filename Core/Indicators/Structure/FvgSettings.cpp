/*
 * Describes the gap options for the field table: label, group and, for the minimum size, the
 * limits 1 to 200.
 */
#include "Core/Indicators/Structure/FvgSettings.h"

namespace vc::core::indicators {

const common::FieldTable<FvgSettings>& FvgSettings::Fields() {
    using T = common::FieldTable<FvgSettings>;
    using S = FvgSettings;
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::MinGapTicks>(
                "MinGapTicks", {.Label = "Hueco mínimo (ticks)", .Group = "Detección", .Minimum = 1, .Maximum = 200}),
            T::Member<&S::ShowFilled>("ShowFilled", {.Label = "Mostrar los huecos ya rellenados", .Group = "Visual"}),
        });
    return table;
}

}  // namespace vc::core::indicators
