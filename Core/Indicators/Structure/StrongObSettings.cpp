/*
 * Describes the strong order-block settings as one table that ties the struct's members to their
 * string keys, Spanish labels, display groups and, for the numbers, limits. Fields builds the
 * table on its first call and hands out the same instance afterwards. The struct's operator==
 * delegates to that table, so a new member has to be added here as well as in the struct to take
 * part in comparisons.
 */
#include "Core/Indicators/Structure/StrongObSettings.h"

namespace vc::core::indicators {

const common::FieldTable<StrongObSettings>& StrongObSettings::Fields() {
    using T = common::FieldTable<StrongObSettings>;
    using S = StrongObSettings;
    // The two percentages run from 0 to 100 and MinBodyAtr is a multiple of the ATR, so 25 means a
    // quarter of the range while 0.5 means half an ATR. The string keys are literals, independent
    // of the C++ names: renaming a member leaves its key unchanged.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::MaxWickPercent>("MaxWickPercent", {.Label = "Mecha máxima de cada vela (% del rango)",
                                                             .Group = "Patrón",
                                                             .Minimum = 0,
                                                             .Maximum = 100,
                                                             .Step = 1}),
            T::Member<&S::MaxPullbackPercent>(
                "MaxPullbackPercent", {.Label = "Retroceso máximo entre las dos velas (% del cuerpo de la primera)",
                                       .Group = "Patrón",
                                       .Minimum = 0,
                                       .Maximum = 100,
                                       .Step = 1}),
            T::Member<&S::MinBodyAtr>("MinBodyAtr", {.Label = "Cuerpo mínimo de cada vela (en ATR)",
                                                     .Group = "Patrón",
                                                     .Minimum = 0,
                                                     .Maximum = 5,
                                                     .Step = 0.1}),
            T::Member<&S::MinObSizeTicks>(
                "MinObSizeTicks",
                {.Label = "Tamaño mínimo del OB (ticks)", .Group = "Detección", .Minimum = 1, .Maximum = 200}),
            T::Member<&S::BullishColor>("BullishColor",
                                        {.Label = "Color del OB alcista", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::BearishColor>("BearishColor",
                                        {.Label = "Color del OB bajista", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::BorderColor>("BorderColor",
                                       {.Label = "Color del borde", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::ShowLabel>("ShowLabel", {.Label = "Mostrar la etiqueta", .Group = "Visual"}),
        });
    return table;
}

}  // namespace vc::core::indicators
