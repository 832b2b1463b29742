/*
 * Turns the calendar's state into the hints and rows of the list. Until a week is loaded a single
 * hint is the whole result. After that the events are filtered, cut to the upcoming ones and
 * formatted row by row, with the instant now passed in by the caller.
 */
#include "Core/Macro/MacroCalendarListing.h"

#include <chrono>

#include <fmt/format.h>

#include "Core/Common/SpanishDates.h"
#include "Core/Common/TimeZones.h"
#include "Core/Macro/MacroCalendar.h"
#include "Core/Macro/MacroImpact.h"

namespace vc::core::macro {

namespace {

std::string DayAndTime(const common::TimeZone& zone, double time) {
    const auto local = MacroCalendar::LocalTime(zone, time);
    const auto day = std::chrono::floor<std::chrono::days>(local);
    // Rounded down, so 14:30:59 shows as 14:30. The day is taken from local time, which makes the
    // weekday the zone's own.
    const std::chrono::hh_mm_ss t(std::chrono::floor<std::chrono::minutes>(local - day));
    return fmt::format("{} {:02}:{:02}", common::SpanishDates::WeekdayAbbreviation(std::chrono::weekday{day}),
                       t.hours().count(), t.minutes().count());
}

}  // namespace

MacroCalendarListing MacroCalendarListing::Build(bool loaded, const std::optional<std::string>& lastError,
                                                 std::span<const MacroEvent> events, bool highImpactOnly,
                                                 bool unitedStatesOnly, bool includePast,
                                                 const common::TimeZone& zone, double now) {
    MacroCalendarListing listing;
    if (!loaded) {
        listing.Hints.push_back(lastError ? "No se pudo descargar el calendario: " + *lastError
                                          : std::string("Descargando el calendario…"));
        return listing;
    }
    // Filtering comes first, so events the filters hide do not use up places in the maximum.
    const std::vector<MacroEvent> shown = MacroCalendar::UpcomingOrEarlierToday(
        MacroCalendar::Filter(events, highImpactOnly, unitedStatesOnly), includePast, zone, MaxUpcoming, now);
    // Does not return: old rows, or the hint that there are none, still follow it.
    if (lastError) listing.Hints.push_back("Calendario sin actualizar: " + *lastError);
    if (shown.empty()) {
        listing.Hints.emplace_back("Sin eventos macro (USD/EUR) por ahora");
        return listing;
    }
    // An event exactly at now is not past, in line with the upcoming list, which starts at now.
    for (const MacroEvent& e : shown)
        listing.Rows.push_back({e, DayAndTime(zone, e.Time), MacroImpact::ColorOf(e.Impact),
                                MacroCalendar::ForecastText(e), MacroCalendar::ResultColor(e), e.Time < now});
    return listing;
}

}  // namespace vc::core::macro
