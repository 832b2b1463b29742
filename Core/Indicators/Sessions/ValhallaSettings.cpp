/*
 * Describes the session-zone settings as one table, in which each entry ties a struct member to a
 * text key, a Spanish label and a display group. Some entries add number limits, a step, a text
 * kind for times and colours, or a fixed list of choices. The table is built on the first call to
 * Fields() and shared from then on. Equality of two settings objects also goes through it, so the
 * table and the struct have to be changed together.
 */
#include "Core/Indicators/Sessions/ValhallaSettings.h"

namespace vc::core::indicators {

namespace {

// The values that InvalidationMode can hold, as opposed to the words shown for them. The struct's
// default, "rth_only", has to stay spelled exactly as it is here. The array has static storage, so
// it lives as long as the table that refers to it.
constexpr std::string_view InvalidationModeChoices[] = {"rth_only", "any_session"};
// Paired with the choices by position: index 0 describes "rth_only" and index 1 describes
// "any_session". Adding, removing or reordering an entry in one array needs the same change in the
// other, or a choice appears under the wrong text.
constexpr std::string_view InvalidationModeLabels[] = {"Solo velas dentro de RTH", "Cualquier hora"};

}  // namespace

// Members are passed as template arguments, so renaming one in the struct breaks the build here
// until its entry follows. The quoted key is a separate literal and does not change with the
// member. The options in braces are designated initializers, which C++ requires in the declaration
// order of their type, so a new option cannot go just anywhere in the list.
const common::FieldTable<ValhallaSettings>& ValhallaSettings::Fields() {
    using T = common::FieldTable<ValhallaSettings>;
    using S = ValhallaSettings;
    // A function-local static is initialized once, on the first call, even when several threads
    // arrive together. The limits are only data of the table: the struct's members are plain
    // integers, and assigning one directly checks nothing. The defaults lie inside their limits,
    // for example 3000 lookback bars within 50 to 50000 and 10 pivot bars within 3 to 100, and a
    // changed default or limit should keep that true.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::RthStart>("RthStart", {.Label = "Inicio de RTH", .Group = "Sesión", .TextKind = "time"}),
            T::Member<&S::RthEnd>("RthEnd", {.Label = "Fin de RTH", .Group = "Sesión", .TextKind = "time"}),
            T::Member<&S::Timezone>("Timezone", {.Label = "Zona horaria de las sesiones", .Group = "Sesión"}),
            T::Member<&S::ShowOvernight>("ShowOvernight",
                                         {.Label = "Mostrar ONH/ONL (Overnight)", .Group = "Overnight"}),
            T::Member<&S::OvernightSessionsToLoad>(
                "OvernightSessionsToLoad",
                {.Label = "Sesiones overnight a cargar", .Group = "Overnight", .Minimum = 1, .Maximum = 20}),
            T::Member<&S::OvernightColor>("OvernightColor",
                                          {.Label = "Color ONH/ONL", .Group = "Overnight", .TextKind = "color"}),
            T::Member<&S::ShowYesterday>("ShowYesterday",
                                         {.Label = "Mostrar niveles diarios (Yesterday)", .Group = "Diario"}),
            T::Member<&S::DailySessionsToLoad>(
                "DailySessionsToLoad",
                {.Label = "Sesiones diarias a cargar", .Group = "Diario", .Minimum = 1, .Maximum = 60}),
            T::Member<&S::YesterdayHighLowColor>("YesterdayHighLowColor",
                                                 {.Label = "Color YHOD/YLOD", .Group = "Diario", .TextKind = "color"}),
            T::Member<&S::ValueAreaColor>("ValueAreaColor",
                                          {.Label = "Color YVAH/YVAL", .Group = "Diario", .TextKind = "color"}),
            T::Member<&S::PocColor>("PocColor", {.Label = "Color YPOC", .Group = "Diario", .TextKind = "color"}),
            T::Member<&S::LineWidth>(
                "LineWidth", {.Label = "Grosor de las líneas diarias", .Group = "Diario", .Minimum = 1, .Maximum = 10}),
            T::Member<&S::ShowWeekly>("ShowWeekly",
                                      {.Label = "Mostrar niveles semanales (Weekly)", .Group = "Semanal"}),
            T::Member<&S::WeeklySessionsToLoad>(
                "WeeklySessionsToLoad", {.Label = "Semanas a cargar", .Group = "Semanal", .Minimum = 1, .Maximum = 20}),
            T::Member<&S::WeeklyHighLowColor>("WeeklyHighLowColor",
                                              {.Label = "Color WHOD/WLOD", .Group = "Semanal", .TextKind = "color"}),
            T::Member<&S::WeeklyValueAreaColor>("WeeklyValueAreaColor",
                                                {.Label = "Color WVAH/WVAL", .Group = "Semanal", .TextKind = "color"}),
            T::Member<&S::WeeklyPocColor>("WeeklyPocColor",
                                          {.Label = "Color WPOC", .Group = "Semanal", .TextKind = "color"}),
            T::Member<&S::WeeklyLineWidth>(
                "WeeklyLineWidth",
                {.Label = "Grosor de las líneas semanales", .Group = "Semanal", .Minimum = 1, .Maximum = 12}),
            T::Member<&S::ValueAreaPercent>(
                "ValueAreaPercent", {.Label = "Value Area (%)", .Group = "Value Area", .Minimum = 10, .Maximum = 100}),
            T::Member<&S::ValueAreaStep>(
                "ValueAreaStep",
                {.Label = "Paso de la Value Area (niveles)", .Group = "Value Area", .Minimum = 1, .Maximum = 20}),
            T::Member<&S::ShowVolumeProfile>(
                "ShowVolumeProfile",
                {.Label = "Mostrar el perfil de volumen de las sesiones RTH", .Group = "Perfil de volumen"}),
            T::Member<&S::InvalidateOnPriceCross>(
                "InvalidateOnPriceCross", {.Label = "Ocultar el nivel al primer toque del precio", .Group = "Niveles"}),
            T::Member<&S::InvalidationMode>("InvalidationMode", {.Label = "El toque cuenta en",
                                                                 .Group = "Niveles",
                                                                 .Choices = InvalidationModeChoices,
                                                                 .ChoiceLabels = InvalidationModeLabels}),
            T::Member<&S::ShowLiquidity>(
                "ShowLiquidity", {.Label = "Mostrar niveles de liquidez (pivotes sin barrer)", .Group = "Liquidez"}),
            T::Member<&S::LiquidityPivotBars>(
                "LiquidityPivotBars",
                {.Label = "Velas a cada lado del pivote", .Group = "Liquidez", .Minimum = 3, .Maximum = 100}),
            T::Member<&S::LiquidityLookbackBars>("LiquidityLookbackBars", {.Label = "Velas hacia atrás donde buscar",
                                                                           .Group = "Liquidez",
                                                                           .Minimum = 50,
                                                                           .Maximum = 50000,
                                                                           .Step = 100}),
            T::Member<&S::LiquidityLevelsPerSide>("LiquidityLevelsPerSide",
                                                  {.Label = "Niveles máximos por lado (los más cercanos)",
                                                   .Group = "Liquidez",
                                                   .Minimum = 1,
                                                   .Maximum = 30}),
            T::Member<&S::LiquidityColor>("LiquidityColor",
                                          {.Label = "Color de la liquidez", .Group = "Liquidez", .TextKind = "color"}),
            T::Member<&S::ShowLabels>("ShowLabels", {.Label = "Mostrar etiquetas", .Group = "Visual"}),
        });
    // The reference stays valid after the call because the table is static, so callers need no
    // copy.
    return table;
}

}  // namespace vc::core::indicators
