/*
 * Describes the four ease settings, each with its key, label, group and range, in one table that
 * the struct's operator== also compares through.
 */
#include "Core/Indicators/OrderFlow/EaseSettings.h"

namespace vc::core::indicators {

// The percentages are whole numbers that EaseIndicator divides by 100, so 150 means 1.5 times the
// median.
const common::FieldTable<EaseSettings>& EaseSettings::Fields() {
    using T = common::FieldTable<EaseSettings>;
    using S = EaseSettings;
    // Created once, on first use. The lower limit of 20 median bars leaves room for the 10 samples
    // a median needs, and the lower limit of 100 for the full scale stays clear of 0, by which
    // BuildOverlay divides.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::MedianBars>(
                "MedianBars", {.Label = "Velas para la mediana", .Group = "Cálculo", .Minimum = 20, .Maximum = 500}),
            T::Member<&S::ConfirmPercent>("ConfirmPercent", {.Label = "Facilidad confirmada desde (% de la mediana)",
                                                             .Group = "Confirmación",
                                                             .Minimum = 100,
                                                             .Maximum = 1000}),
            T::Member<&S::OpposingMaxPercent>("OpposingMaxPercent",
                                              {.Label = "Facilidad contraria máxima (% de la mediana)",
                                               .Group = "Confirmación",
                                               .Minimum = 0,
                                               .Maximum = 1000}),
            T::Member<&S::FullScalePercent>("FullScalePercent",
                                            {.Label = "Altura completa de la barra (% de la mediana)",
                                             .Group = "Visual",
                                             .Minimum = 100,
                                             .Maximum = 2000}),
        });
    return table;
}

}  // namespace vc::core::indicators
