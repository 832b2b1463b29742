/*
 * Describes the settings as a table that ties each stored name to its struct member, with a
 * Spanish label, a group and, where they apply, limits, choices or a text kind. The table is built
 * on the first request and shared from then on. Equality of two settings objects also runs through
 * it, so a new member needs an entry here as well as its declaration, or comparisons cannot take
 * it into account.
 */
#include "Core/Indicators/Structure/SmcSettings.h"

namespace vc::core::indicators {

namespace {

// Used for both the internal and the swing choice, despite the name. SmcIndicator::Wanted compares
// against "all" and "choch" literally and treats the rest as BOS only, so a renamed value here
// would silently change what is drawn.
constexpr std::string_view InternalShowChoices[] = {"all", "bos", "choch"};
// Paired with the values by position, so both arrays need the same length and order: the second
// label, "Solo BOS", belongs to "bos".
constexpr std::string_view InternalShowLabels[] = {"BOS y CHoCH", "Solo BOS", "Solo CHoCH"};

}  // namespace

// The reference stays valid until the program ends, so callers may keep it. The first call pays
// for building the table; later calls only return it.
const common::FieldTable<SmcSettings>& SmcSettings::Fields() {
    using T = common::FieldTable<SmcSettings>;
    using S = SmcSettings;
    // A function-local static is initialised once, even when several threads make the first call
    // together. Each name is typed beside its member pointer and the compiler does not compare the
    // two, so they must be kept in step by hand. The limits stay within what the calculations
    // accept: both lengths are at least 1, which the engine demands, and a starting hour from 0 to
    // 23 gives a date shift of 0 to 23 hours (0 gives 0, 1 gives 23, 23 gives 1).
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::ShowInternal>("ShowInternal", {.Label = "Mostrar estructura interna (BOS/CHoCH de 5 velas)",
                                                         .Group = "Estructura interna"}),
            T::Member<&S::InternalShow>("InternalShow", {.Label = "Qué mostrar",
                                                         .Group = "Estructura interna",
                                                         .Choices = InternalShowChoices,
                                                         .ChoiceLabels = InternalShowLabels}),
            T::Member<&S::ConfluenceFilter>("ConfluenceFilter",
                                            {.Label = "Filtro de confluencia (descarta rupturas con mecha en contra)",
                                             .Group = "Estructura interna"}),
            T::Member<&S::ShowSwing>("ShowSwing", {.Label = "Mostrar estructura swing", .Group = "Estructura swing"}),
            T::Member<&S::SwingShow>("SwingShow", {.Label = "Qué mostrar",
                                                   .Group = "Estructura swing",
                                                   .Choices = InternalShowChoices,
                                                   .ChoiceLabels = InternalShowLabels}),
            T::Member<&S::SwingLength>(
                "SwingLength",
                {.Label = "Longitud del swing (velas)", .Group = "Estructura swing", .Minimum = 5, .Maximum = 500}),
            T::Member<&S::ShowSwingPoints>(
                "ShowSwingPoints", {.Label = "Mostrar puntos swing (HH/HL/LH/LL)", .Group = "Estructura swing"}),
            T::Member<&S::ShowStrongWeak>("ShowStrongWeak",
                                          {.Label = "Mostrar Strong/Weak High/Low", .Group = "Estructura swing"}),
            T::Member<&S::ShowEqual>("ShowEqual",
                                     {.Label = "Mostrar máximos/mínimos iguales (EQH/EQL)", .Group = "EQH/EQL"}),
            T::Member<&S::EqualLength>(
                "EqualLength", {.Label = "Velas de confirmación", .Group = "EQH/EQL", .Minimum = 1, .Maximum = 50}),
            T::Member<&S::EqualThreshold>(
                "EqualThreshold",
                {.Label = "Umbral (x ATR 200)", .Group = "EQH/EQL", .Minimum = 0, .Maximum = 1, .Step = 0.05}),
            T::Member<&S::ShowDaily>("ShowDaily",
                                     {.Label = "Máximo/mínimo del día anterior (PDH/PDL)", .Group = "Liquidez"}),
            T::Member<&S::DailyColor>("DailyColor",
                                      {.Label = "Color diario", .Group = "Liquidez", .TextKind = "color"}),
            T::Member<&S::ShowWeekly>("ShowWeekly",
                                      {.Label = "Máximo/mínimo de la semana anterior (PWH/PWL)", .Group = "Liquidez"}),
            T::Member<&S::WeeklyColor>("WeeklyColor",
                                       {.Label = "Color semanal", .Group = "Liquidez", .TextKind = "color"}),
            T::Member<&S::ShowMonthly>("ShowMonthly",
                                       {.Label = "Máximo/mínimo del mes anterior (PMH/PML)", .Group = "Liquidez"}),
            T::Member<&S::MonthlyColor>("MonthlyColor",
                                        {.Label = "Color mensual", .Group = "Liquidez", .TextKind = "color"}),
            T::Member<&S::DayStartsAt>("DayStartsAt",
                                       {.Label = "Hora a la que empieza el día de negociación (Nueva York)",
                                        .Group = "Liquidez",
                                        .Minimum = 0,
                                        .Maximum = 23}),
            T::Member<&S::ShowZones>("ShowZones", {.Label = "Mostrar zonas Premium/Discount", .Group = "Zonas"}),
            T::Member<&S::BullishColor>("BullishColor",
                                        {.Label = "Color alcista", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::BearishColor>("BearishColor",
                                        {.Label = "Color bajista", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::EquilibriumColor>(
                "EquilibriumColor", {.Label = "Color zona de equilibrio", .Group = "Colores", .TextKind = "color"}),
        });
    return table;
}

}  // namespace vc::core::indicators
