/*
 * Describes the gamma settings to the rest of the program and works out the values that depend on
 * time or chart. Fields builds one table that ties each setting to its name, label, group, limits
 * and choices, and ToString walks that table to print an instance. The choice arrays at the top
 * supply the table's stored texts and their Spanish labels. Separately, EffectiveMaxDays turns the
 * chosen expiry horizon and a chart timeframe into a day limit, and ResolvedFor writes that limit
 * into a copy, which is the form that code reading MaxDaysToExpiry directly needs.
 */
#include "Core/Gamma/GammaLevelsSettings.h"

#include <fmt/format.h>

#include <variant>

#include "Core/Common/NumberFormat.h"
#include "Core/Common/TimeZones.h"
#include "Core/Gamma/OptionChains.h"
#include "Core/Market/Timeframe.h"
#include "Core/Market/Timeframes.h"

namespace vc::core::gamma {

namespace {

// Each pair of arrays below is matched by position: the first holds the texts a setting stores,
// the second what the user reads. An entry added, removed or moved in one needs the same change in
// the other, or a label would describe the wrong value.
constexpr std::string_view UnderlyingChoices[] = {"auto", "sp500", "nasdaq100"};
// Position 1, for example, shows "S&P 500 (SPX + SPY)" for the stored text "sp500".
constexpr std::string_view UnderlyingLabels[] = {"Automático (NQ/MNQ: Nasdaq; ES/MES: S&P)", "S&P 500 (SPX + SPY)",
                                                 "Nasdaq 100 (NDX + QQQ)"};
// EffectiveMaxDays has no branch for "auto": it is what remains when no fixed horizon matches, and
// the chart's timeframe then decides. A new entry here would behave like "auto" until a branch is
// added there.
constexpr std::string_view ExpiryHorizonChoices[] = {"auto", "0dte", "week", "month"};
constexpr std::string_view ExpiryHorizonLabels[] = {"Automático (según la temporalidad del panel)",
                                                    "0DTE (las próximas 24 h)", "Semana (7 días)",
                                                    "Mes (hasta el límite de días)"};
// GammaLevelsService compares the stored text with DoradeSource only, so any other value, or none,
// means the snapshot's own levels, except for underlyings that exist only in Dorade.
constexpr std::string_view LevelsSourceChoices[] = {"own", "dorade"};
constexpr std::string_view LevelsSourceLabels[] = {"Propios (CBOE)", "DoradeTrade (API)"};
// "manual" goes with the ManualBasis field, given in points, while the carry fields of the same
// group are yearly percentages.
constexpr std::string_view BasisModeChoices[] = {"fair_value", "manual"};
constexpr std::string_view BasisModeLabels[] = {"Fair value por carry", "Manual"};
// The two layouts of the strike bars: one net bar per strike, or calls to the right and puts to
// the left.
constexpr std::string_view StrikeProfileModeChoices[] = {"net", "split"};
constexpr std::string_view StrikeProfileModeLabels[] = {"Neto por strike (calls menos puts)",
                                                        "Calls a la derecha y puts a la izquierda"};
// The text "0dte" also appears among the horizons, but the labels differ: there it covers the next
// 24 hours, here what expires today. The two settings are stored separately, so changing one
// leaves the other as it is.
constexpr std::string_view StrikeProfileExpiryChoices[] = {"all", "0dte"};
constexpr std::string_view StrikeProfileExpiryLabels[] = {"Todos (hasta el límite de días)", "0DTE (vence hoy)"};

}  // namespace

// Shortens the day limit for display: 1 gives "0DTE", 2 gives "2d" and 30 gives "30d". Zero and
// negative limits also read "0DTE". It uses MaxDaysToExpiry as stored and ignores ExpiryHorizon,
// so only a copy from ResolvedFor shows the limit that applies to a given chart.
std::string GammaLevelsSettings::HorizonText() const {
    return MaxDaysToExpiry <= 1 ? std::string("0DTE") : fmt::format("{}d", MaxDaysToExpiry);
}

// Chooses between the two download intervals by the day of the week in Eastern time, not in UTC or
// in the user's own zone.
int GammaLevelsSettings::RefreshMinutesAt(std::chrono::sys_seconds nowUtc) const {
    // The conversion has to come before the weekday is taken. With Eastern on US Eastern time,
    // 02:00 UTC on a Saturday is still Friday evening there, so RefreshMinutes applies; 02:00 UTC
    // on a Monday is still Sunday, so WeekendRefreshMinutes does.
    const auto local = OptionChains::Eastern().ToLocal(nowUtc);
    // Flooring to days drops the time of day, because a weekday can only be built from a whole
    // local date.
    const std::chrono::weekday day{std::chrono::floor<std::chrono::days>(local)};
    return day == std::chrono::Saturday || day == std::chrono::Sunday ? WeekendRefreshMinutes : RefreshMinutes;
}

// Gives the expiry limit in days for one chart. A fixed horizon wins over the timeframe; otherwise
// shorter bars get nearer expiries. The ZeroDteDays and WeekDays results are constants and are not
// capped by MaxDaysToExpiry, so a user limit of 3 still yields WeekDays when the week horizon is
// chosen.
int GammaLevelsSettings::EffectiveMaxDays(const market::Timeframe& timeframe) const {
    // An absent horizon becomes an empty view, so the comparisons below need no separate null
    // check. The view points into this object's string and is used only within this call.
    const std::string_view horizon = ExpiryHorizon ? std::string_view(*ExpiryHorizon) : std::string_view();
    if (horizon == ZeroDteHorizon) return ZeroDteDays;
    if (horizon == WeekHorizon) return WeekDays;
    // The month horizon is the user's own limit, the same result that long timeframes reach at the
    // end.
    if (horizon == MonthHorizon) return MaxDaysToExpiry;
    // Reached for "auto", for an absent horizon and for any unknown text. The M15 bound is
    // inclusive and the H4 bound is not: a 15-minute chart gets ZeroDteDays, a one-hour chart
    // WeekDays, and a four-hour chart MaxDaysToExpiry.
    if (timeframe.Seconds <= market::Timeframes::M15.Seconds) return ZeroDteDays;
    if (timeframe.Seconds < market::Timeframes::H4.Seconds) return WeekDays;
    return MaxDaysToExpiry;
}

// Returns a copy whose MaxDaysToExpiry is already the limit for this chart; the original is
// untouched. GammaLevelsService picks the Dorade expiry by MaxDaysToExpiry and does not look at
// ExpiryHorizon, so unresolved settings would ignore the chosen horizon there.
GammaLevelsSettings GammaLevelsSettings::ResolvedFor(const market::Timeframe& timeframe) const {
    GammaLevelsSettings copy = *this;
    // The user's limit is lost in the copy. With a limit of 30 on "auto", a copy resolved for M15
    // holds ZeroDteDays, and resolving that copy again for H4 returns ZeroDteDays, not 30. Resolve
    // from the original settings each time.
    copy.MaxDaysToExpiry = EffectiveMaxDays(timeframe);
    return copy;
}

// Prints the type name and the table's fields in the form "Name { Underlying = auto,
// RefreshMinutes = 5 }". It reads the field table, so a setting added there is printed without a
// change here.
std::string GammaLevelsSettings::ToString() const {
    std::string text(TypeName);
    text += " { ";
    bool first = true;
    for (const auto& field : Fields().Fields()) {
        // The separator goes before every field but the first, which leaves no trailing comma.
        if (!first) text += ", ";
        first = false;
        text += field.Name;
        text += " = ";
        // Get returns a variant, and visit needs the same return type for every alternative, hence
        // the explicit std::string.
        text += std::visit(
            [](const auto& x) -> std::string {
                using T = std::decay_t<decltype(x)>;
                // The branches are chosen at compile time by exact type, so a bool prints as True
                // or False and is not taken for an integer. Numbers with a fraction go through
                // FormatNumber with "R". An alternative that fits no branch prints as empty text,
                // which leaves "Name = " with nothing after it.
                if constexpr (std::is_same_v<T, bool>)
                    return x ? "True" : "False";
                else if constexpr (std::is_same_v<T, std::int32_t>)
                    return std::to_string(x);
                else if constexpr (std::is_floating_point_v<T>)
                    return common::FormatNumber(x, "R");
                else if constexpr (std::is_same_v<T, std::string>)
                    return x;
                else
                    return "";
            },
            field.Get(*this));
    }
    text += " }";
    // Text values are written as they are, without quotes or escaping, so a value containing a
    // comma cannot be told from a separator. The result is for reading, not for parsing back.
    return text;
}

// The single description of the settings. Member ties a name to a data member, while Computed ties
// one to a method, as with HorizonText, which has no stored value of its own. The limits and steps
// are data in the table; the methods above do not enforce them, so they can still meet a value
// outside the range.
const common::FieldTable<GammaLevelsSettings>& GammaLevelsSettings::Fields() {
    using T = common::FieldTable<GammaLevelsSettings>;
    using S = GammaLevelsSettings;
    // Built on the first call and shared from then on. C++ makes the initialisation of a local
    // static run once even when several threads arrive together. The choice arrays it refers to
    // have static storage, so they last as long as the table does.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::Underlying>("Underlying", {.Label = "Subyacente",
                                                     .Group = "Datos",
                                                     .Choices = UnderlyingChoices,
                                                     .ChoiceLabels = UnderlyingLabels}),
            T::Member<&S::RefreshMinutes>(
                "RefreshMinutes",
                {.Label = "Minutos entre descargas de CBOE", .Group = "Datos", .Minimum = 1, .Maximum = 240}),
            T::Member<&S::WeekendRefreshMinutes>(
                "WeekendRefreshMinutes",
                {.Label = "Minutos entre descargas en fin de semana", .Group = "Datos", .Minimum = 5, .Maximum = 1440}),
            T::Member<&S::ExpiryHorizon>("ExpiryHorizon", {.Label = "Vencimientos de los niveles",
                                                           .Group = "Datos",
                                                           .Choices = ExpiryHorizonChoices,
                                                           .ChoiceLabels = ExpiryHorizonLabels}),
            T::Member<&S::MaxDaysToExpiry>(
                "MaxDaysToExpiry",
                {.Label = "Vencimientos hasta (días)", .Group = "Datos", .Minimum = 1, .Maximum = 365}),
            T::Computed<&S::HorizonText>("HorizonText"),
            T::Member<&S::LevelsSource>("LevelsSource", {.Label = "Fuente de los niveles (muros y Zero Gamma)",
                                                         .Group = "Datos",
                                                         .Choices = LevelsSourceChoices,
                                                         .ChoiceLabels = LevelsSourceLabels}),
            T::Member<&S::IncludeAmMonthly>("IncludeAmMonthly",
                                            {.Label = "Incluir el mensual AM (SPX / NDX)", .Group = "Datos"}),
            T::Member<&S::IncludeEtf>("IncludeEtf", {.Label = "Sumar el ETF (SPY / QQQ)", .Group = "Datos"}),
            T::Member<&S::BasisMode>(
                "BasisMode",
                {.Label = "Basis", .Group = "Basis", .Choices = BasisModeChoices, .ChoiceLabels = BasisModeLabels}),
            T::Member<&S::NetCarryPercent>(
                "NetCarryPercent",
                {.Label = "Carry neto anual ES (%)", .Group = "Basis", .Minimum = -5, .Maximum = 20, .Step = 0.05}),
            T::Member<&S::NasdaqNetCarryPercent>(
                "NasdaqNetCarryPercent",
                {.Label = "Carry neto anual NQ (%)", .Group = "Basis", .Minimum = -5, .Maximum = 20, .Step = 0.05}),
            T::Member<&S::ManualBasis>(
                "ManualBasis",
                {.Label = "Basis manual (puntos)", .Group = "Basis", .Minimum = -2000, .Maximum = 2000, .Step = 1}),
            T::Member<&S::CallWallExclusionPercent>("CallWallExclusionPercent",
                                                    {.Label = "Banda de exclusión del Call Wall (%)",
                                                     .Group = "Niveles",
                                                     .Minimum = 0,
                                                     .Maximum = 5,
                                                     .Step = 0.05}),
            T::Member<&S::PutWallExclusionPercent>("PutWallExclusionPercent",
                                                   {.Label = "Banda de exclusión del Put Wall (%)",
                                                    .Group = "Niveles",
                                                    .Minimum = 0,
                                                    .Maximum = 5,
                                                    .Step = 0.05}),
            T::Member<&S::WallMaxDistancePercent>("WallMaxDistancePercent",
                                                  {.Label = "Distancia máxima de los muros (%)",
                                                   .Group = "Niveles",
                                                   .Minimum = 1,
                                                   .Maximum = 20,
                                                   .Step = 0.5}),
            T::Member<&S::ShowCallWall>("ShowCallWall", {.Label = "Call Wall", .Group = "Niveles"}),
            T::Member<&S::ShowPutWall>("ShowPutWall", {.Label = "Put Wall", .Group = "Niveles"}),
            T::Member<&S::ShowAbsoluteGamma>("ShowAbsoluteGamma", {.Label = "Absolute Gamma", .Group = "Niveles"}),
            T::Member<&S::ShowZeroGamma>("ShowZeroGamma", {.Label = "Zero Gamma", .Group = "Niveles"}),
            T::Member<&S::ShowLargeGamma>("ShowLargeGamma", {.Label = "Large Gamma (LG1-LG2)", .Group = "Niveles"}),
            T::Member<&S::ShowGammaFlip>("ShowGammaFlip", {.Label = "Gamma Flip", .Group = "Niveles"}),
            T::Member<&S::ShowMaxPain>(
                "ShowMaxPain", {.Label = "Max Pain (calculo propio con el open interest de CBOE)", .Group = "Niveles"}),
            T::Member<&S::DoradeSecondaryWallsPerSide>("DoradeSecondaryWallsPerSide",
                                                       {.Label = "Muros secundarios por lado (C2.., P2..)",
                                                        .Group = "Niveles Dorade",
                                                        .Minimum = 0,
                                                        .Maximum = 6}),
            T::Member<&S::ShowDoradeAbsGammaRunnersUp>(
                "ShowDoradeAbsGammaRunnersUp", {.Label = "Abs Gamma 2 y 3 (Ab2, Ab3)", .Group = "Niveles Dorade"}),
            T::Member<&S::ShowDoradeOpenInterest>(
                "ShowDoradeOpenInterest", {.Label = "Open interest (COI, POI, AbOI)", .Group = "Niveles Dorade"}),
            T::Member<&S::ShowDoradeDelta>("ShowDoradeDelta",
                                           {.Label = "Delta neta (D+, D-)", .Group = "Niveles Dorade"}),
            T::Member<&S::ShowDoradeVolume>("ShowDoradeVolume",
                                            {.Label = "Volumen (CV, PV)", .Group = "Niveles Dorade"}),
            T::Member<&S::ShowRegime>("ShowRegime", {.Label = "Régimen de gamma (caja)", .Group = "Visual"}),
            T::Member<&S::ShowStatus>("ShowStatus",
                                      {.Label = "Línea de estado con la hora de los datos", .Group = "Visual"}),
            T::Member<&S::ShowStrikeProfile>("ShowStrikeProfile",
                                             {.Label = "Perfil de gamma por strike (barras)", .Group = "Perfil"}),
            T::Member<&S::StrikeProfileMode>("StrikeProfileMode", {.Label = "Barras del perfil",
                                                                   .Group = "Perfil",
                                                                   .Choices = StrikeProfileModeChoices,
                                                                   .ChoiceLabels = StrikeProfileModeLabels}),
            T::Member<&S::StrikeProfileExpiry>("StrikeProfileExpiry", {.Label = "Vencimientos del perfil",
                                                                       .Group = "Perfil",
                                                                       .Choices = StrikeProfileExpiryChoices,
                                                                       .ChoiceLabels = StrikeProfileExpiryLabels}),
            T::Member<&S::StrikeProfileWidthPercent>(
                "StrikeProfileWidthPercent",
                {.Label = "Ancho del perfil (% del gráfico)", .Group = "Perfil", .Minimum = 5, .Maximum = 60}),
            T::Member<&S::StrikeProfileThicknessPercent>(
                "StrikeProfileThicknessPercent",
                {.Label = "Grosor de las barras (% del strike)", .Group = "Perfil", .Minimum = 5, .Maximum = 100}),
            T::Member<&S::StrikeProfileLabelsPerSide>(
                "StrikeProfileLabelsPerSide",
                {.Label = "Rotular los strikes mayores (por lado)", .Group = "Perfil", .Minimum = 0, .Maximum = 10}),
            T::Member<&S::LineWidth>("LineWidth",
                                     {.Label = "Grosor de las líneas", .Group = "Visual", .Minimum = 1, .Maximum = 6}),
            T::Member<&S::CallWallColor>("CallWallColor",
                                         {.Label = "Color Call Wall", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::PutWallColor>("PutWallColor",
                                        {.Label = "Color Put Wall", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::AbsoluteGammaColor>(
                "AbsoluteGammaColor", {.Label = "Color Absolute Gamma", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::ZeroGammaColor>("ZeroGammaColor",
                                          {.Label = "Color Zero Gamma", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::LargeGammaColor>("LargeGammaColor",
                                           {.Label = "Color Large Gamma", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::GammaFlipColor>("GammaFlipColor",
                                          {.Label = "Color Gamma Flip", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::MaxPainColor>("MaxPainColor",
                                        {.Label = "Color Max Pain", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::OpenInterestColor>("OpenInterestColor",
                                             {.Label = "Color open interest", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::DeltaColor>("DeltaColor", {.Label = "Color delta", .Group = "Colores", .TextKind = "color"}),
            T::Member<&S::VolumeColor>("VolumeColor",
                                       {.Label = "Color volumen", .Group = "Colores", .TextKind = "color"}),
        });
    // The reference stays valid for the rest of the program, so callers can keep it instead of
    // copying the table.
    return table;
}

}  // namespace vc::core::gamma
