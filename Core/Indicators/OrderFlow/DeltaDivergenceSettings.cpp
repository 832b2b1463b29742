/*
 * Describes the delta divergence settings as one table that ties each field to its key, label and
 * group, and the whole-number fields to a range as well.
 */
#include "Core/Indicators/OrderFlow/DeltaDivergenceSettings.h"

namespace vc::core::indicators {

// The struct's operator== compares through this table, so a new setting has to be listed here too,
// or the comparison would not know of it.
const common::FieldTable<DeltaDivergenceSettings>& DeltaDivergenceSettings::Fields() {
    using T = common::FieldTable<DeltaDivergenceSettings>;
    using S = DeltaDivergenceSettings;
    // Built on the first call and shared afterwards; the language makes that first initialisation
    // safe across threads. The two distances have separate ranges, and nothing here ties one to
    // the other. Pivots does not lean on the ranges either: it takes widths below 0 as 0.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::LeftBars>(
                "LeftBars",
                {.Label = "Velas a la izquierda del pivote", .Group = "Pivotes", .Minimum = 1, .Maximum = 50}),
            T::Member<&S::RightBars>(
                "RightBars",
                {.Label = "Velas a la derecha del pivote", .Group = "Pivotes", .Minimum = 1, .Maximum = 50}),
            T::Member<&S::MinBarsBetween>(
                "MinBarsBetween",
                {.Label = "Distancia mínima entre pivotes (velas)", .Group = "Pivotes", .Minimum = 1, .Maximum = 500}),
            T::Member<&S::MaxBarsBetween>(
                "MaxBarsBetween",
                {.Label = "Distancia máxima entre pivotes (velas)", .Group = "Pivotes", .Minimum = 2, .Maximum = 2000}),
            T::Member<&S::Timezone>(
                "Timezone", {.Label = "Zona horaria de la sesión (el delta se reinicia cada día)", .Group = "Pivotes"}),
            T::Member<&S::DetectBullish>("DetectBullish",
                                         {.Label = "Alcistas regulares (precio baja, delta sube)", .Group = "Filtros"}),
            T::Member<&S::DetectBearish>("DetectBearish",
                                         {.Label = "Bajistas regulares (precio sube, delta baja)", .Group = "Filtros"}),
            T::Member<&S::DetectHidden>("DetectHidden",
                                        {.Label = "Incluir ocultas (continuación)", .Group = "Filtros"}),
            T::Member<&S::BullishColor>("BullishColor",
                                        {.Label = "Color alcista", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::BearishColor>("BearishColor",
                                        {.Label = "Color bajista", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::LineWidth>(
                "LineWidth", {.Label = "Grosor de la línea (px)", .Group = "Visual", .Minimum = 1, .Maximum = 6}),
            T::Member<&S::ShowLabel>("ShowLabel", {.Label = "Mostrar la etiqueta DLT", .Group = "Visual"}),
        });
    // The reference stays valid after the call because the table is static.
    return table;
}

}  // namespace vc::core::indicators
