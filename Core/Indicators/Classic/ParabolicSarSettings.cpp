/*
 * Describes each parabolic SAR setting once, tying a struct member to its name, its Spanish label
 * and group and, for the numbers, its limits. The same table serves the struct's equality, so an
 * entry here affects more than how a setting is shown.
 */
#include "Core/Indicators/Classic/ParabolicSarSettings.h"

namespace vc::core::indicators {

// Hands out a reference to one shared table that lives until the program ends, so callers need not
// copy it.
const common::FieldTable<ParabolicSarSettings>& ParabolicSarSettings::Fields() {
    using T = common::FieldTable<ParabolicSarSettings>;
    using S = ParabolicSarSettings;
    // Built on the first call; C++ makes that initialisation happen once even when threads race
    // for it. The designated options must stay in the order in which their type declares them, or
    // the code does not compile. The acceleration limits are separate per field: Start and
    // Increment go up to 0.5, Maximum up to 1.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::Start>("Start", {.Label = "Paso inicial",
                                           .Group = "Parabolic SAR",
                                           .Minimum = 0.001,
                                           .Maximum = 0.5,
                                           .Step = 0.005,
                                           .Tooltip = "Aceleración con la que arranca cada tendencia."}),
            T::Member<&S::Increment>(
                "Increment", {.Label = "Incremento",
                              .Group = "Parabolic SAR",
                              .Minimum = 0.001,
                              .Maximum = 0.5,
                              .Step = 0.005,
                              .Tooltip = "Cuánto sube la aceleración cada vez que el precio hace un nuevo extremo."}),
            T::Member<&S::Maximum>("Maximum", {.Label = "Máximo",
                                               .Group = "Parabolic SAR",
                                               .Minimum = 0.01,
                                               .Maximum = 1,
                                               .Step = 0.01,
                                               .Tooltip = "Tope de la aceleración."}),
            T::Member<&S::UpColor>("UpColor",
                                   {.Label = "Color en tendencia alcista", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::DownColor>("DownColor",
                                     {.Label = "Color en tendencia bajista", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::DotSize>("DotSize",
                                   {.Label = "Tamaño del punto", .Group = "Visual", .Minimum = 1, .Maximum = 6}),
        });
    return table;
}

}  // namespace vc::core::indicators
