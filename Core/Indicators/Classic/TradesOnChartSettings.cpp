/*
 * Ties the settings of the trades shown on a chart to their names, labels and groups in one table,
 * which the struct's equality also uses.
 */
#include "Core/Indicators/Classic/TradesOnChartSettings.h"

namespace vc::core::indicators {

// The returned reference stays valid for the program's life, because the table is a static local.
const common::FieldTable<TradesOnChartSettings>& TradesOnChartSettings::Fields() {
    using T = common::FieldTable<TradesOnChartSettings>;
    using S = TradesOnChartSettings;
    // The switches carry no limits, as a bool has just two values. LineOpacityPercent is a
    // percentage, 0 to 100 in steps of 5, not an alpha value of 0 to 255.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::ShowPaper>("ShowPaper", {.Label = "Mostrar trades simulados", .Group = "Origen"}),
            T::Member<&S::ShowReal>("ShowReal", {.Label = "Mostrar trades reales", .Group = "Origen"}),
            T::Member<&S::ShowExit>("ShowExit", {.Label = "Marcar la salida", .Group = "Visual"}),
            T::Member<&S::ArrowSize>("ArrowSize",
                                     {.Label = "Tamaño de la flecha", .Group = "Visual", .Minimum = 6, .Maximum = 40}),
            T::Member<&S::LineOpacityPercent>(
                "LineOpacityPercent",
                {.Label = "Opacidad de la línea (%)", .Group = "Visual", .Minimum = 0, .Maximum = 100, .Step = 5}),
            T::Member<&S::BuyColor>("BuyColor", {.Label = "Color de compra", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::SellColor>("SellColor", {.Label = "Color de venta", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::LineColor>("LineColor",
                                     {.Label = "Color de la línea", .Group = "Colores", .TextKind = "color"}),
        });
    return table;
}

}  // namespace vc::core::indicators
