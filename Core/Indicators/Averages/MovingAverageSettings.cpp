/*
 * Describes each moving-average setting once, with its key, its Spanish label and group, and its
 * limits. Comparison of two settings objects goes through the same table, so a new member needs an
 * entry here to count in it.
 */
#include "Core/Indicators/Averages/MovingAverageSettings.h"

namespace vc::core::indicators {

const common::FieldTable<MovingAverageSettings>& MovingAverageSettings::Fields() {
    using T = common::FieldTable<MovingAverageSettings>;
    using S = MovingAverageSettings;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Build still raises a period below 1 to 1 and does not lean on the minimum given here.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::Period>("Period", {.Label = "Periodo", .Group = "Media", .Minimum = 1, .Maximum = 1000}),
            T::Member<&S::ColorByDirection>("ColorByDirection",
                                            {.Label = "Colorear segun suba o baje", .Group = "Visual"}),
            T::Member<&S::RisingColor>("RisingColor",
                                       {.Label = "Color si sube", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::FallingColor>("FallingColor",
                                        {.Label = "Color si baja", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::Color>(
                "Color",
                {.Label = "Color fijo (si no se colorea por direccion)", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::LineWidth>("LineWidth",
                                     {.Label = "Grosor de la linea", .Group = "Visual", .Minimum = 1, .Maximum = 6}),
        });
    return table;
}

}  // namespace vc::core::indicators
