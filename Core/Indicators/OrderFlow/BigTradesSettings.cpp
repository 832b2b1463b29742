/*
 * Lists the big-trades settings for the generic field-table code, pairing each struct member with
 * its text key, label and group. Numbers also carry a range, the two fractional ones a step, and
 * the clock and colour texts a kind that tells them from free text such as the time zone. The
 * table is created on first use and also serves the struct's operator==, so describing a setting
 * and comparing it rest on the same list.
 */
#include "Core/Indicators/OrderFlow/BigTradesSettings.h"

namespace vc::core::indicators {

// Add an entry here with every new member of the struct; without it, two settings that differ only
// in that member would compare as equal.
const common::FieldTable<BigTradesSettings>& BigTradesSettings::Fields() {
    using T = common::FieldTable<BigTradesSettings>;
    using S = BigTradesSettings;
    // Built once, on the first call. The minimum of 1 for MinimumSize keeps the scanner's
    // threshold, and so the divisor of each bubble's ratio, above zero. WarmupTrades may be 0, yet
    // the scanner still waits for one earlier trade. The two diameter ranges overlap, so a minimum
    // of 60 with a maximum of 6 fits both; BubbleDiameter then draws every bubble at 60.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::Multiplier>("Multiplier", {.Label = "Veces el tamaño medio de la sesión",
                                                     .Group = "Detección",
                                                     .Minimum = 1,
                                                     .Maximum = 1000,
                                                     .Step = 0.5}),
            T::Member<&S::MinimumSize>("MinimumSize", {.Label = "Tamaño mínimo (contratos)",
                                                       .Group = "Detección",
                                                       .Minimum = 1,
                                                       .Maximum = 1000000,
                                                       .Step = 1}),
            T::Member<&S::WarmupTrades>("WarmupTrades", {.Label = "Operaciones previas de la sesión necesarias",
                                                         .Group = "Detección",
                                                         .Minimum = 0,
                                                         .Maximum = 1000000}),
            T::Member<&S::SessionStart>(
                "SessionStart", {.Label = "Inicio de la sesión (hora local)", .Group = "Sesión", .TextKind = "time"}),
            T::Member<&S::Timezone>("Timezone", {.Label = "Zona horaria de la sesión", .Group = "Sesión"}),
            T::Member<&S::RestartAtRth>("RestartAtRth",
                                        {.Label = "Reiniciar la media al abrir y cerrar RTH", .Group = "Sesión"}),
            T::Member<&S::RthOpen>(
                "RthOpen", {.Label = "Apertura de RTH (hora de Nueva York)", .Group = "Sesión", .TextKind = "time"}),
            T::Member<&S::RthClose>(
                "RthClose", {.Label = "Cierre de RTH (hora de Nueva York)", .Group = "Sesión", .TextKind = "time"}),
            T::Member<&S::ShowBuys>("ShowBuys", {.Label = "Mostrar compras (ask)", .Group = "Visual"}),
            T::Member<&S::ShowSells>("ShowSells", {.Label = "Mostrar ventas (bid)", .Group = "Visual"}),
            T::Member<&S::BuyColor>("BuyColor", {.Label = "Color de compras", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::SellColor>("SellColor", {.Label = "Color de ventas", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::OpacityPercent>(
                "OpacityPercent",
                {.Label = "Opacidad del relleno (%)", .Group = "Visual", .Minimum = 5, .Maximum = 100}),
            T::Member<&S::MinDiameter>(
                "MinDiameter", {.Label = "Diámetro mínimo (px)", .Group = "Visual", .Minimum = 3, .Maximum = 60}),
            T::Member<&S::MaxDiameter>(
                "MaxDiameter", {.Label = "Diámetro máximo (px)", .Group = "Visual", .Minimum = 6, .Maximum = 120}),
            T::Member<&S::ShowLabels>("ShowLabels",
                                      {.Label = "Mostrar el tamaño en las burbujas grandes", .Group = "Visual"}),
        });
    // The reference stays valid after the call because the table has static storage; callers share
    // it and need no copy.
    return table;
}

}  // namespace vc::core::indicators
