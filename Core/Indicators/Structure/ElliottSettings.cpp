/*
 * Describes the Elliott settings as a table of keys, Spanish labels and groups, split between wave
 * detection and appearance. Defaults are not given here, only the limits and steps of the numeric
 * members.
 */
#include "Core/Indicators/Structure/ElliottSettings.h"

namespace vc::core::indicators {

const common::FieldTable<ElliottSettings>& ElliottSettings::Fields() {
    using T = common::FieldTable<ElliottSettings>;
    using S = ElliottSettings;
    // By its label, the multiple is the pullback in ATRs that confirms a pivot: with an ATR of 2
    // and a multiple of 3, price must retrace 6. The three colours are text marked as "color" and
    // may be unset, which BuildOverlay handles with a fallback.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::AtrMultiple>("AtrMultiple",
                                       {.Label = "Sensibilidad (retroceso en ATR para confirmar un pivote)",
                                        .Group = "Ondas",
                                        .Minimum = 1,
                                        .Maximum = 15,
                                        .Step = 0.5}),
            T::Member<&S::ShowInProgress>("ShowInProgress", {.Label = "Mostrar la onda en curso", .Group = "Ondas"}),
            T::Member<&S::ImpulseColor>("ImpulseColor",
                                        {.Label = "Color del impulso", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::CorrectionColor>("CorrectionColor",
                                           {.Label = "Color de la corrección", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::InProgressColor>(
                "InProgressColor", {.Label = "Color de la onda en curso", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::LineWidth>("LineWidth",
                                     {.Label = "Grosor de las lineas", .Group = "Visual", .Minimum = 1, .Maximum = 6}),
        });
    return table;
}

}  // namespace vc::core::indicators
