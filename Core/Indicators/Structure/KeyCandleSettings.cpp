/*
 * Describes the key candle settings one by one: the key, a Spanish label, a group, and where they
 * apply the limits, the step and the kind of text. Each entry is tied to a struct member, so code
 * that walks the table can reach the values without naming them. KeyCandleSettings::operator==
 * compares through the same table, so a member added to the struct needs an entry here too.
 */
#include "Core/Indicators/Structure/KeyCandleSettings.h"

namespace vc::core::indicators {

// The member is a template argument and the key a separate string literal. Renaming a member
// without changing its entry fails to compile, but the key stays as it was until it is edited by
// hand, so values stored under the old key keep their name.
const common::FieldTable<KeyCandleSettings>& KeyCandleSettings::Fields() {
    using T = common::FieldTable<KeyCandleSettings>;
    using S = KeyCandleSettings;
    // A function-local static is built once, on the first call, and C++ makes that safe when
    // several threads call at the same time. AbsentKeys::ZeroValue is chosen for the table as a
    // whole; the initialisers in the struct, such as 10 for PivotLeftBars, belong to a
    // default-constructed object.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::PivotLeftBars>(
                "PivotLeftBars",
                {.Label = "Velas a la izquierda del pivot", .Group = "Pivots", .Minimum = 1, .Maximum = 500}),
            T::Member<&S::PivotRightBars>(
                "PivotRightBars",
                {.Label = "Velas a la derecha del pivot (confirman el pivot: el nivel aparece con ese retraso)",
                 .Group = "Pivots",
                 .Minimum = 1,
                 .Maximum = 500}),
            T::Member<&S::MaxActiveLevels>(
                "MaxActiveLevels", {.Label = "Niveles activos maximos por lado (resistencias y soportes sin romper)",
                                    .Group = "Pivots",
                                    .Minimum = 1,
                                    .Maximum = 100}),
            T::Member<&S::BreakoutStrengthMultiplier>(
                "BreakoutStrengthMultiplier",
                {.Label = "Fuerza de la ruptura (x ATR 14): el cuerpo de la vela de ruptura debe superarla",
                 .Group = "Ruptura",
                 .Minimum = 0,
                 .Maximum = 20,
                 .Step = 0.1}),
            T::Member<&S::FvgBoxExtendBars>(
                "FvgBoxExtendBars",
                {.Label = "Extension de la caja FVG (velas)", .Group = "Ruptura", .Minimum = 0, .Maximum = 500}),
            T::Member<&S::MaxLevelAgeBars>(
                "MaxLevelAgeBars",
                {.Label =
                     "Edad maxima del nivel (velas): si el pivot es mas antiguo la ruptura se pinta en gris, sin senal",
                 .Group = "Ruptura",
                 .Minimum = 1,
                 .Maximum = 5000}),
            T::Member<&S::OnlyWithTrend>("OnlyWithTrend",
                                         {.Label = "Solo marcar rupturas a favor de tendencia (al menos 2 de los 3 "
                                                   "indicadores de tendencia del HUD de arriba a la derecha)",
                                          .Group = "Tendencia"}),
            T::Member<&S::ShowStructureLabels>(
                "ShowStructureLabels",
                {.Label = "Etiquetar el tipo de ruptura (BOS, pivot, CHoCH, S/E)", .Group = "Estructura"}),
            T::Member<&S::StructureReactionAtr>(
                "StructureReactionAtr", {.Label = "Reaccion minima del swing (x ATR) para confirmar la estructura",
                                         .Group = "Estructura",
                                         .Minimum = 0.1,
                                         .Maximum = 10,
                                         .Step = 0.1}),
            T::Member<&S::ResistanceColor>(
                "ResistanceColor", {.Label = "Color resistencia / alcista", .Group = "Estilo", .TextKind = "color"}),
            T::Member<&S::SupportColor>("SupportColor",
                                        {.Label = "Color soporte / bajista", .Group = "Estilo", .TextKind = "color"}),
            T::Member<&S::ExpiredColor>("ExpiredColor",
                                        {.Label = "Color ruptura caducada", .Group = "Estilo", .TextKind = "color"}),
            T::Member<&S::BoxBackgroundTransparency>(
                "BoxBackgroundTransparency",
                {.Label = "Transparencia del fondo de la caja (%)", .Group = "Estilo", .Minimum = 0, .Maximum = 100}),
        });
    // The reference stays valid until the program ends, so callers may keep it.
    return table;
}

}  // namespace vc::core::indicators
