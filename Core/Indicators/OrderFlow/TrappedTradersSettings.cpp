/*
 * Describes the eight trapped-traders settings for display and comparison: four that steer
 * detection, grouped under "Mechas", and four that steer drawing, grouped under "Visual". The
 * struct's operator== goes through this table, so a member needs an entry here to count in a
 * comparison.
 */
#include "Core/Indicators/OrderFlow/TrappedTradersSettings.h"

namespace vc::core::indicators {

const common::FieldTable<TrappedTradersSettings>& TrappedTradersSettings::Fields() {
    using T = common::FieldTable<TrappedTradersSettings>;
    using S = TrappedTradersSettings;
    // Built on the first call and shared afterwards. The lower limit of 50 for WickDeltaPercent
    // matches the idea of a dominant side, as less than half of the wick would be no majority.
    // LabelOffsetPx may be negative: -50 with an arrow size of 5 gives -50 + 10 + 7 = -33 in
    // BuildOverlay, which puts the label on the opposite side of the mark.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::WickDeltaPercent>(
                "WickDeltaPercent",
                {.Label = "Volumen de la mecha a favor (%)", .Group = "Mechas", .Minimum = 50, .Maximum = 100}),
            T::Member<&S::MinWickSizePercent>(
                "MinWickSizePercent",
                {.Label = "Tamaño mínimo de la mecha (% de la vela)", .Group = "Mechas", .Minimum = 0, .Maximum = 100}),
            T::Member<&S::MinWickLevels>(
                "MinWickLevels",
                {.Label = "Niveles de precio mínimos en la mecha", .Group = "Mechas", .Minimum = 1, .Maximum = 20}),
            T::Member<&S::MinWickVolumePercent>("MinWickVolumePercent",
                                                {.Label = "Volumen mínimo de la mecha (% del volumen de la vela)",
                                                 .Group = "Mechas",
                                                 .Minimum = 0,
                                                 .Maximum = 100}),
            T::Member<&S::ArrowColor>("ArrowColor",
                                      {.Label = "Color de la flecha", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::ArrowSize>("ArrowSize",
                                     {.Label = "Tamaño de la flecha", .Group = "Visual", .Minimum = 3, .Maximum = 20}),
            T::Member<&S::ShowLabels>("ShowLabels", {.Label = "Etiqueta con el porcentaje", .Group = "Visual"}),
            T::Member<&S::LabelOffsetPx>(
                "LabelOffsetPx",
                {.Label = "Separación de las etiquetas (px)", .Group = "Visual", .Minimum = -50, .Maximum = 50}),
        });
    return table;
}

}  // namespace vc::core::indicators
