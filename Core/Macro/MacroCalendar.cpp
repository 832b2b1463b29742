/*
 * Turns an economic calendar feed in JSON into events sorted by time, and derives what is shown
 * about them. Parse and FromTree read the rows, with ParseFeedDate bringing each date to epoch
 * milliseconds. Upcoming and UpcomingOrEarlierToday pick events by time and rely on that sorting,
 * which Filter preserves. Explain matches a title against the Rules table, and ResultColor
 * combines the direction found there with the forecast and previous figures read by ParseNumeric.
 * No state is kept between calls; the table is constant.
 */
#include "Core/Macro/MacroCalendar.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Core/Common/JsonDocument.h"
#include "Core/Common/NumberParse.h"
#include "Core/Common/Numeric.h"
#include "Core/Common/Text.h"
#include "Core/Common/TimeZones.h"

namespace vc::core::macro {

namespace {

using common::Text;
using Milliseconds = std::chrono::milliseconds;

// Keywords must be in lower case, because Explain lowers the title before searching it. The
// explanation holds the text, whether the figure has a direction, and that direction: 1 when a
// higher figure is good, -1 when it is bad, 0 along with false when neither can be said.
struct ExplanationRule {
    std::vector<std::string_view> Keywords;
    MacroExplanation Explanation;
};

// Tested in this order: "core cpi" before "cpi", ADP before the payrolls.
const ExplanationRule Rules[] = {
    {{"adp non-farm employment change", "adp employment"},
     {"Estimación privada (ADP) del empleo no agrícola, previa a las nóminas oficiales: misma lectura que estas pero "
      "con menos fiabilidad histórica.",
      true, 1}},
    {{"non-farm employment change", "nonfarm payrolls", "non-farm payrolls", "nfp"},
     {"Nóminas no agrícolas: empleos netos creados en el mes fuera del sector agrícola. Una cifra muy por encima de lo "
      "esperado señala una economía fuerte, aunque si es demasiado fuerte puede alimentar el temor a que la Fed "
      "mantenga los tipos altos más tiempo.",
      true, 1}},
    {{"unemployment rate"}, {"Tasa de paro. Una subida indica debilidad en el mercado laboral.", true, -1}},
    {{"unemployment claims", "jobless claims", "continuing claims"},
     {"Solicitudes semanales de subsidio de desempleo. Una cifra alta indica que más gente se está quedando sin "
      "trabajo: señal de debilidad en el mercado laboral.",
      true, -1}},
    {{"average hourly earnings"},
     {"Salario medio por hora. Una subida fuerte presiona los márgenes empresariales y alimenta la inflación, lo que "
      "puede llevar a la Fed a mantener los tipos altos.",
      true, -1}},
    {{"core cpi", "core consumer price index"},
     {"Inflación subyacente (sin alimentos ni energía): el dato de precios que más vigila la Fed. Una cifra más alta "
      "de lo esperado suele ser bajista para la bolsa porque anticipa tipos altos durante más tiempo.",
      true, -1}},
    {{"cpi", "consumer price index"},
     {"Índice de Precios al Consumo (inflación). Una cifra más alta de lo esperado suele ser bajista para la bolsa "
      "porque anticipa una Fed más dura.",
      true, -1}},
    {{"ppi", "producer price index"},
     {"Precios de producción: inflación en origen, suele anticipar movimientos en el CPI de los meses siguientes.",
      true, -1}},
    {{"core pce", "pce price index"},
     {"Gasto en Consumo Personal (PCE): el indicador de inflación preferido oficialmente por la Fed.", true, -1}},
    {{"retail sales"},
     {"Ventas minoristas: mide el consumo, el motor principal de la economía estadounidense. Más consumo suele "
      "traducirse en más beneficio empresarial.",
      true, 1}},
    {{"gross domestic product", "gdp"},
     {"Producto Interior Bruto: crecimiento económico total de la zona. Más crecimiento del esperado suele ser "
      "alcista para la bolsa.",
      true, 1}},
    {{"ism manufacturing", "ism services", "manufacturing pmi", "services pmi", "composite pmi"},
     {"Índice de actividad empresarial (PMI/ISM): por encima de 50 indica expansión. Una lectura más alta señala una "
      "economía en expansión.",
      true, 1}},
    {{"consumer confidence", "consumer sentiment"},
     {"Confianza/sentimiento del consumidor: anticipa el gasto futuro de los hogares.", true, 1}},
    {{"durable goods"},
     {"Pedidos de bienes duraderos: inversión empresarial y de consumo en bienes de larga duración.", true, 1}},
    {{"housing starts", "building permits", "existing home sales", "new home sales"},
     {"Indicador del sector inmobiliario, muy sensible a los tipos de interés.", true, 1}},
    {{"zew economic sentiment"},
     {"Encuesta de sentimiento económico (ZEW) entre analistas: anticipa la actividad de los próximos meses.", true,
      1}},
    {{"ifo business climate"},
     {"Encuesta de clima empresarial (IFO) entre empresas alemanas: termómetro adelantado de la mayor economía de la "
      "eurozona.",
      true, 1}},
    {{"federal funds rate", "fed interest rate decision", "interest rate decision"},
     {"Decisión de tipos de interés. Una subida de tipos (o un tono más duro de lo esperado) suele ser bajista para "
      "la bolsa; un recorte o un tono más suave, alcista.",
      true, -1}},
    {{"fomc statement", "fomc press conference", "ecb press conference", "monetary policy statement"},
     {"Comunicado o rueda de prensa del banco central tras su decisión de tipos: el mercado analiza el tono (duro o "
      "suave) sobre inflación y empleo para anticipar los próximos movimientos.",
      false, 0}},
    {{"trade balance"},
     {"Balanza comercial: diferencia entre exportaciones e importaciones. Su efecto en la bolsa es indirecto y poco "
      "predecible.",
      false, 0}},
};

constexpr std::string_view LowImpactText = "Dato de impacto bajo: su efecto habitual en el mercado es limitado.";

// --- Dates of the feed -------------------------------------------------------------------------

class DateReader {
public:
    // Holds a view and copies nothing, so the text has to outlive the reader.
    explicit DateReader(std::string_view text) : text_(text) {}

    bool AtEnd() const noexcept { return at_ == text_.size(); }
    // Moves on only when the character matches, so a caller can try alternatives one after
    // another.
    bool Take(char c) noexcept {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    std::optional<char> Peek() const noexcept {
        return at_ < text_.size() ? std::optional<char>(text_[at_]) : std::nullopt;
    }
    // Exactly `count` ASCII digits.
    std::optional<int> Digits(int count) noexcept {
        // The length is tested before any character is read, and at_ moves only after every digit
        // has passed, so a failed call consumes nothing.
        if (at_ + static_cast<std::size_t>(count) > text_.size()) return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text_[at_ + static_cast<std::size_t>(i)];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        at_ += static_cast<std::size_t>(count);
        return value;
    }
    // The milliseconds of a fraction of a second (1 to 7 digits; those after the third dropped).
    std::optional<int> FractionMilliseconds() noexcept {
        int digits = 0, ms = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            // Later digits are counted but not added: "1234567" gives 123, cut and not rounded.
            if (digits < 3) ms = ms * 10 + (text_[at_] - '0');
            ++digits;
            ++at_;
        }
        if (digits == 0 || digits > 7) return std::nullopt;
        // Scales a short fraction up to thousandths: ".5" gives 5, then 50, then 500 ms.
        for (int i = digits; i < 3; ++i) ms *= 10;
        return ms;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// An ISO 8601 date and time: "yyyy-MM-dd", then optionally "T" or a blank and "HH:mm[:ss[.f…]]",
// then optionally "Z" or an offset "±HH:mm", "±HHmm" or "±HH". Epoch milliseconds; none for
// anything else.
std::optional<std::int64_t> ParseFeedDate(std::string_view raw, const common::TimeZone& zone) {
    using namespace std::chrono;
    DateReader r(Text::Trim(raw));
    const auto y = r.Digits(4);
    if (!y || !r.Take('-')) return std::nullopt;
    const auto mo = r.Digits(2);
    if (!mo || !r.Take('-')) return std::nullopt;
    const auto d = r.Digits(2);
    if (!d) return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // A year_month_day can hold an impossible date such as 2025-02-30 until ok() is asked. Year 0
    // passes ok(), hence the separate test.
    if (!date.ok() || *y < 1) return std::nullopt;
    int hour = 0, minute = 0, second = 0, ms = 0;
    // Without a time part the fields stay at zero, so a bare date means midnight.
    if (r.Take('T') || r.Take(' ')) {
        const auto h = r.Digits(2);
        if (!h || !r.Take(':')) return std::nullopt;
        const auto mi = r.Digits(2);
        if (!mi) return std::nullopt;
        hour = *h;
        minute = *mi;
        if (r.Take(':')) {
            const auto s = r.Digits(2);
            if (!s) return std::nullopt;
            second = *s;
            if (r.Take('.')) {
                const auto f = r.FractionMilliseconds();
                if (!f) return std::nullopt;
                ms = *f;
            }
        }
        // Two digits can reach 99, so the ranges are checked here; a leap second written as 60 is
        // refused too.
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    }
    // Still a bare clock reading: what follows in the text decides which clock it belongs to.
    const local_seconds local = local_days{date} + hours{hour} + minutes{minute} + seconds{second};
    std::optional<sys_seconds> utc;
    if (r.AtEnd()) {
        // With no zone mark, the reading is taken to be on the clock of the zone passed in.
        utc = zone.ToUtc(local);
    } else if (r.Take('Z')) {
        utc = sys_seconds{local.time_since_epoch()};
    } else {
        const auto sign = r.Peek();
        // An optional compares unequal to both signs when it is empty, so no separate test is
        // needed.
        if (sign != '+' && sign != '-') return std::nullopt;
        r.Take(*sign);
        const auto oh = r.Digits(2);
        if (!oh) return std::nullopt;
        int om = 0;
        // After a colon the minutes are required; without one they may follow directly ("-0500")
        // or be left out ("-05").
        if (r.Take(':')) {
            const auto m = r.Digits(2);
            if (!m) return std::nullopt;
            om = *m;
        } else if (!r.AtEnd()) {
            const auto m = r.Digits(2);
            if (!m) return std::nullopt;
            om = *m;
        }
        // The total is limited as well as the parts: "+14:30" has valid minutes but makes 870,
        // above the 840 allowed.
        if (*oh > 14 || om > 59 || *oh * 60 + om > 14 * 60) return std::nullopt;
        const minutes offset{(*sign == '-' ? -1 : 1) * (*oh * 60 + om)};
        // Local time is UTC plus the offset, so the offset is subtracted: 08:30 at "-05:00" has an
        // offset of -300 minutes and gives 13:30 UTC.
        utc = sys_seconds{local.time_since_epoch()} - offset;
    }
    // Text left over after a complete date, as in "2025-01-10T08:30Zx", makes the whole date
    // invalid.
    if (!r.AtEnd() || !utc) return std::nullopt;
    // The fraction counts forward before 1970 as well: second -1 with 500 ms is -500.
    return duration_cast<milliseconds>(utc->time_since_epoch()).count() + ms;
}

// A missing member and one of another type both read as empty, so a faulty title or figure does
// not cost the row.
std::string StringMember(const common::JsonValue& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// The match is exact, upper and lower case included.
bool IsReadCurrency(std::string_view country) {
    return std::find(MacroCalendar::Currencies.begin(), MacroCalendar::Currencies.end(), country) !=
           MacroCalendar::Currencies.end();
}

// Takes the first maxCount events not yet past, in the order given, so they are the nearest ones
// only if the input is sorted by time. An event exactly at now still counts as upcoming; a
// maxCount of zero or less gives none.
std::vector<MacroEvent> Take(std::span<const MacroEvent> events, int maxCount, double now) {
    std::vector<MacroEvent> result;
    for (const MacroEvent& e : events) {
        if (static_cast<int>(result.size()) >= maxCount) break;
        if (e.Time >= now) result.push_back(e);
    }
    return result;
}

}  // namespace

std::vector<MacroEvent> MacroCalendar::Parse(std::string_view json, const common::TimeZone& zone) {
    // Whatever the JSON parser throws passes on to the caller.
    return FromTree(common::JsonDocument::Parse(json), zone);
}

std::vector<MacroEvent> MacroCalendar::FromTree(const common::JsonValue& root, const common::TimeZone& zone,
                                                std::size_t* unreadRows) {
    std::vector<MacroEvent> events;
    // Reset before the early return, so a root that is not an array leaves 0 and not a count from
    // an earlier call.
    if (unreadRows) *unreadRows = 0;
    if (!root.is_array()) return events;
    const auto unread = [&] {
        if (unreadRows) ++*unreadRows;
    };
    for (const common::JsonValue& row : root) {
        if (!row.is_object()) {
            unread();
            continue;
        }
        // StringMember would hide the difference between a missing country and one that is merely
        // not read, so the member is checked here first.
        if (const auto country = row.find("country"); country == row.end() || !country->is_string()) {
            unread();
            continue;
        }
        std::string currency = StringMember(row, "country");
        // A row in another currency was understood and is left out on purpose, so it is not
        // counted as unread. The test comes before the date, so a bad date in such a row does not
        // count either.
        if (!IsReadCurrency(currency)) continue;
        const std::optional<std::int64_t> ms = ParseFeedDate(StringMember(row, "date"), zone);
        if (!ms) {
            unread();
            continue;
        }
        std::string impact = StringMember(row, "impact");
        // A row without an impact is kept at the lowest level and not dropped.
        if (impact.empty()) impact = "Low";
        // Dividing as double keeps the fraction: 1500 ms becomes 1.5 s.
        events.push_back(MacroEvent{StringMember(row, "title"), std::move(currency), static_cast<double>(*ms) / 1000,
                                    std::move(impact), StringMember(row, "forecast"), StringMember(row, "previous")});
    }
    // Stable, so events published at the same moment keep the feed's order. Take depends on this
    // sorting.
    std::stable_sort(events.begin(), events.end(), [](const MacroEvent& a, const MacroEvent& b) { return a.Time < b.Time; });
    return events;
}

std::vector<MacroEvent> MacroCalendar::Parse(std::string_view json) { return Parse(json, common::TimeZone::Local()); }

// A flag that is off lets every event through on that count; with both on, an event must be "High"
// and "USD". The order is kept, so the result can go straight to Upcoming.
std::vector<MacroEvent> MacroCalendar::Filter(std::span<const MacroEvent> events, bool highImpactOnly,
                                              bool unitedStatesOnly) {
    std::vector<MacroEvent> kept;
    for (const MacroEvent& e : events)
        if ((!highImpactOnly || e.Impact == "High") && (!unitedStatesOnly || e.Currency == "USD")) kept.push_back(e);
    return kept;
}

std::vector<MacroEvent> MacroCalendar::Upcoming(std::span<const MacroEvent> events, int maxCount, double now) {
    return Take(events, maxCount, now);
}

std::vector<MacroEvent> MacroCalendar::UpcomingOrEarlierToday(std::span<const MacroEvent> events,
                                                              bool includeEarlierToday, const common::TimeZone& zone,
                                                              int maxCount, double now) {
    // maxCount limits only the upcoming part. With a maxCount of 5 and three events already past
    // today, up to eight come back.
    std::vector<MacroEvent> upcoming = Take(events, maxCount, now);
    if (!includeEarlierToday) return upcoming;
    // Today is the zone's calendar day, which can differ from the UTC day around midnight.
    const std::chrono::year_month_day today = LocalDate(zone, now);
    std::vector<MacroEvent> result;
    for (const MacroEvent& e : events)
        if (e.Time < now && LocalDate(zone, e.Time) == today) result.push_back(e);
    // The earlier events were picked with Time < now and the upcoming ones with Time >= now, so
    // none appears twice, and putting the earlier ones first keeps the list in time order.
    result.insert(result.end(), std::make_move_iterator(upcoming.begin()), std::make_move_iterator(upcoming.end()));
    return result;
}

std::chrono::local_time<std::chrono::milliseconds> MacroCalendar::LocalTime(const common::TimeZone& zone,
                                                                            double epochSeconds) {
    // Kept within about ±285 years of 1970, where the clocks' counts cannot overflow.
    constexpr double LimitMs = 9e12;
    const double ms = std::clamp(epochSeconds * 1000, -LimitMs, LimitMs);
    // NaN has no place in an integer count, so it is read as 0, the start of 1970 in UTC.
    const std::chrono::sys_time<Milliseconds> utc{Milliseconds(common::SaturateToInt64(std::isnan(ms) ? 0 : ms))};
    return zone.ToLocal(utc);
}

std::chrono::year_month_day MacroCalendar::LocalDate(const common::TimeZone& zone, double epochSeconds) {
    // Floors and does not truncate, so a local time before 1970 falls on its own day: one
    // millisecond before the epoch is 1969-12-31.
    return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(LocalTime(zone, epochSeconds))};
}

// A keyword may stand anywhere in the title, and the first rule that matches wins. "Core CPI m/m"
// is lowered to "core cpi m/m" and stops at the core rule, though "cpi" would match as well.
MacroExplanation MacroCalendar::Explain(const MacroEvent& event) {
    const std::string title = Text::ToLowerAscii(event.Title);
    for (const ExplanationRule& rule : Rules)
        for (std::string_view keyword : rule.Keywords)
            if (title.find(keyword) != std::string::npos) return rule.Explanation;
    // An unknown title still gets a text, chosen by impact, but no direction, so ResultColor gives
    // it no colour.
    return {ImpactText(event.Impact), false, 0};
}

std::string_view MacroCalendar::ImpactText(std::string_view impact) noexcept {
    if (impact == "High")
        return "Dato de alto impacto: puede mover el mercado con fuerza en el momento de su publicación. No hay un "
               "patrón conocido para este evento concreto; conviene vigilar la reacción del precio en vivo.";
    if (impact == "Medium")
        return "Dato de impacto medio: puede generar volatilidad puntual, normalmente menor que la de los eventos de "
               "alto impacto.";
    if (impact == "Holiday")
        return "Festivo bancario: mercados con menos liquidez de lo habitual, lo que puede hacer los movimientos más "
               "erráticos.";
    // Also reached by an impact of any other spelling, since the comparisons above are exact.
    return LowImpactText;
}

// Compares the forecast with the previous figure; a published result plays no part. Jobless claims
// have direction -1, so a forecast of "220K" after "230K" gives -1 * (220000 - 230000) = 10000,
// above zero, and the good colour.
std::optional<std::string_view> MacroCalendar::ResultColor(const MacroEvent& event) {
    const MacroExplanation explanation = Explain(event);
    if (!explanation.HasDirection) return std::nullopt;
    const std::optional<double> forecast = ParseNumeric(event.Forecast);
    const std::optional<double> previous = ParseNumeric(event.Previous);
    // Equal figures point neither way, and an unreadable one cannot be compared, so both cases
    // have no colour.
    if (!forecast || !previous || *forecast == *previous) return std::nullopt;
    return explanation.Direction * (*forecast - *previous) > 0 ? GoodColor : BadColor;
}

std::string MacroCalendar::ForecastText(const MacroEvent& event) {
    // With both figures missing a single placeholder is returned, not one on each side of the
    // slash.
    if (event.Forecast.empty() && event.Previous.empty()) return std::string(NoFigure);
    return (event.Forecast.empty() ? std::string(NoFigure) : event.Forecast) + " / " +
           (event.Previous.empty() ? std::string(NoFigure) : event.Previous);
}

// Reads the number at the start of a feed figure and scales it by its suffix: "-1.2M" gives
// -1200000, and "2.5%" gives 2.5.
std::optional<double> MacroCalendar::ParseNumeric(std::string_view text) {
    const std::string_view trimmed = Text::Trim(text);
    std::size_t end = 0;
    if (end < trimmed.size() && (trimmed[end] == '+' || trimmed[end] == '-')) ++end;
    const std::size_t body = end;
    while (end < trimmed.size() && ((trimmed[end] >= '0' && trimmed[end] <= '9') || trimmed[end] == ',' || trimmed[end] == '.'))
        ++end;
    // body is the position after the optional sign, so an empty text, a lone "-" or a word ends
    // here with no value.
    if (end == body) return std::nullopt;
    std::string number;
    for (char c : trimmed.substr(0, end))
        if (c != ',') number.push_back(c);
    std::optional<double> value = common::NumberParse::Float(number);
    if (!value) return std::nullopt;
    // Only the first letter after the number counts, in either case and with blanks before it
    // allowed. Any other suffix, such as "%", leaves the value unscaled.
    const std::string rest = Text::ToUpperAscii(Text::Trim(trimmed.substr(end)));
    if (rest.starts_with('K')) *value *= 1e3;
    else if (rest.starts_with('M')) *value *= 1e6;
    else if (rest.starts_with('B')) *value *= 1e9;
    return value;
}

}  // namespace vc::core::macro
