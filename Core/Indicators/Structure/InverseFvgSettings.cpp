/*
 * Describes the inverse-gap options for the field table, with labels, groups and numeric limits.
 * Each entry is tied to its struct member at compile time, so a renamed member fails to build,
 * while the key string beside it has to be kept in step by hand.
 */
#include "Core/Indicators/Structure/InverseFvgSettings.h"

namespace vc::core::indicators {

const common::FieldTable<InverseFvgSettings>& InverseFvgSettings::Fields() {
    using T = common::FieldTable<InverseFvgSettings>;
    using S = InverseFvgSettings;
    // Built once, on the first call. Two minimums matter to Detect: MaxGapAtr may be 0, which
    // switches the height check off, and MaxCrossingCandles starts at 1 because with 0 the first
    // candle closing past the near edge would drop every gap.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::MinGapTicks>(
                "MinGapTicks",
                {.Label = "Hueco mínimo del FVG (ticks)", .Group = "Detección", .Minimum = 1, .Maximum = 200}),
            T::Member<&S::MaxAgeCandles>(
                "MaxAgeCandles",
                {.Label = "Vigencia máxima del FVG (velas)", .Group = "Detección", .Minimum = 5, .Maximum = 2000}),
            T::Member<&S::MaxCrossingCandles>(
                "MaxCrossingCandles",
                {.Label = "Velas máximas para atravesar el FVG", .Group = "Detección", .Minimum = 1, .Maximum = 5}),
            T::Member<&S::MaxGapAtr>("MaxGapAtr", {.Label = "Altura máxima del FVG (x ATR, 0 = sin límite)",
                                                   .Group = "Detección",
                                                   .Minimum = 0,
                                                   .Maximum = 10,
                                                   .Step = 0.1}),
            T::Member<&S::ShowEnded>("ShowEnded", {.Label = "Mostrar los iFVG ya atravesados", .Group = "Visual"}),
            T::Member<&S::ShowOriginFvg>("ShowOriginFvg",
                                         {.Label = "Mostrar el FVG del que nace cada iFVG", .Group = "Visual"}),
        });
    return table;
}

}  // namespace vc::core::indicators
