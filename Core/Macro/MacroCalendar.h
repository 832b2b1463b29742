#pragma once
// The weekly macro calendar: the reader of the feed's JSON, the filters of the calendar list and
// the chart, the plain-language explanation of an event, its colours and its figures. Pure; the
// time zone is a parameter wherever the result depends on one.
//
// The feed is a JSON array of objects; of each object the reader takes "title", "country" (only
// exactly "USD" or "EUR" are kept), "date" (ISO 8601, with or without a UTC offset; without one
// the zone given applies; a row without a readable date is dropped), "impact" ("Low" when missing
// or empty), "forecast" and "previous". A value that is not a string reads as empty. Elements
// that are not objects are skipped and a root that is not an array reads as no events. The events
// come out by time, equal times in document order.

#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/JsonValue.h"
#include "Core/Macro/MacroEvent.h"
#include "Core/Macro/MacroExplanation.h"

namespace vc::core::common {
class TimeZone;
}

namespace vc::core::macro {

class MacroCalendar {
public:
    static constexpr std::array<std::string_view, 2> Currencies = {"USD", "EUR"};
    static constexpr std::string_view GoodColor = "#3fb950";  // a result that is good for the market
    static constexpr std::string_view BadColor = "#f85149";
    static constexpr std::string_view NoFigure = "—";

    // Malformed JSON raises the reader's JsonError (a Spanish message).
    static std::vector<MacroEvent> Parse(std::string_view json, const common::TimeZone& zone);
    // The events of a parsed document; `unreadRows`, when given, counts the rows that are no
    // object or have no country as text, and the USD and EUR rows without a readable date (rows of
    // other currencies are not read and not counted).
    static std::vector<MacroEvent> FromTree(const common::JsonValue& root, const common::TimeZone& zone,
                                            std::size_t* unreadRows = nullptr);
    // The same with the computer's zone for dates without an offset.
    static std::vector<MacroEvent> Parse(std::string_view json);

    // Keeps an event when (not highImpactOnly, or its impact is exactly "High") and (not
    // unitedStatesOnly, or its currency is exactly "USD"); order kept.
    static std::vector<MacroEvent> Filter(std::span<const MacroEvent> events, bool highImpactOnly,
                                          bool unitedStatesOnly);
    // The first events, in list order, at or after now (epoch seconds), at most maxCount.
    static std::vector<MacroEvent> Upcoming(std::span<const MacroEvent> events, int maxCount, double now);
    // The upcoming list; with includeEarlierToday, preceded by every event before now whose date
    // in the zone is today's there (not counted against the maximum).
    static std::vector<MacroEvent> UpcomingOrEarlierToday(std::span<const MacroEvent> events, bool includeEarlierToday,
                                                          const common::TimeZone& zone, int maxCount, double now);

    // The date and the time of day in the zone of an instant in epoch seconds, taken to the whole
    // millisecond toward zero.
    static std::chrono::year_month_day LocalDate(const common::TimeZone& zone, double epochSeconds);
    static std::chrono::local_time<std::chrono::milliseconds> LocalTime(const common::TimeZone& zone,
                                                                        double epochSeconds);

    // The first rule whose keyword occurs in the lower-cased title; without one, the text of the
    // event's impact (of "Low" for an unknown impact) and no direction.
    static MacroExplanation Explain(const MacroEvent& event);
    // The explanation of an impact level when no rule matches ("Low"'s for any other text).
    static std::string_view ImpactText(std::string_view impact) noexcept;
    // Green when the forecast beats the previous figure in the event's direction, red when it
    // falls short; none without a direction or unless both figures read as numbers and differ.
    static std::optional<std::string_view> ResultColor(const MacroEvent& event);
    // "forecast / previous", "—" standing for an empty figure; "—" alone when both are empty.
    static std::string ForecastText(const MacroEvent& event);
    // The leading number of a figure ("250K", "1.2M", "-0.3%", "1,234.5"): an optional sign, ASCII
    // digits, commas (ignored) and points, then a K, M or B multiplier; none when there is no number.
    static std::optional<double> ParseNumeric(std::string_view text);
};

}  // namespace vc::core::macro
