/*
 * Places events on a chart frame, finds the one under the pointer and writes their label and
 * tooltip texts. Layout turns times into x positions through the projection, and EventAt later
 * searches the lines it is given, reading the Row each one carries. Label and tooltip split the
 * time through the same helper, so they agree on the minute.
 */
#include "Core/Macro/MacroEventLines.h"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "Core/Common/SpanishDates.h"
#include "Core/Macro/MacroCalendar.h"
#include "Core/Rendering/OverlayProjection.h"

namespace vc::core::macro {

namespace {

struct LocalParts {
    std::chrono::year_month_day Date;
    std::chrono::weekday Weekday;
    int Hour = 0;
    int Minute = 0;
};

// Date, weekday and time come from one local instant, so near midnight they all belong to the same
// day of the zone.
LocalParts PartsOf(const common::TimeZone& zone, double epochSeconds) {
    const auto local = MacroCalendar::LocalTime(zone, epochSeconds);
    const auto day = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::minutes>(local - day));
    return {std::chrono::year_month_day{day}, std::chrono::weekday{day}, static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count())};
}

// The view points into the argument, which must outlive it; the callers use it within a single
// format call.
std::string_view FigureOrDash(const std::string& figure) {
    return figure.empty() ? MacroCalendar::NoFigure : std::string_view(figure);
}

}  // namespace

std::vector<MacroLine> MacroEventLines::Layout(std::span<const MacroEvent> events,
                                               const std::optional<common::TimeZone>& zone,
                                               const rendering::OverlayProjection& projection, double plotWidth) {
    std::vector<MacroLine> lines;
    if (events.empty()) return lines;
    // Settled once, outside the loop, so every label of a frame uses the same zone.
    const common::TimeZone labelZone = zone ? *zone : common::TimeZone::Local();
    const auto [from, to] = projection.VisibleTime();
    for (const MacroEvent& event : events) {
        if (event.Time < from || event.Time > to) continue;
        const double x = projection.XOfTime(event.Time);
        // A time inside the visible span can still project outside the plot, so x has its own
        // test.
        if (x < 0 || x > plotWidth) continue;
        lines.push_back(MacroLine{x, event, LabelOf(event, labelZone)});
    }
    return lines;
}

std::optional<MacroEvent> MacroEventLines::EventAt(std::span<const MacroLine> lines, double x, double y) {
    for (const MacroLine& line : lines) {
        // Row 1 covers y from 18 to 36. Both edges count, so at y = 18 rows 0 and 1 both match and
        // the earlier line in the list wins. A line with a negative row is never found.
        if (line.Row < 0 || y < line.Row * LabelBandHeight || y > (line.Row + 1) * LabelBandHeight) continue;
        if (std::fabs(line.X - x) <= PointerReach) return line.Event;
    }
    return std::nullopt;
}

std::string MacroEventLines::LabelOf(const MacroEvent& event, const common::TimeZone& zone) {
    const LocalParts t = PartsOf(zone, event.Time);
    return fmt::format("{} {:02}:{:02}", event.Currency, t.Hour, t.Minute);
}

std::string MacroEventLines::TooltipOf(const MacroEvent& event, const common::TimeZone& zone) {
    const LocalParts t = PartsOf(zone, event.Time);
    return fmt::format("{} · {}\n{}\n{} {:02}/{:02} {:02}:{:02}\nPrevisión: {} · Anterior: {}", event.Currency,
                       event.Impact, event.Title, common::SpanishDates::WeekdayAbbreviation(t.Weekday),
                       static_cast<unsigned>(t.Date.day()), static_cast<unsigned>(t.Date.month()), t.Hour, t.Minute,
                       FigureOrDash(event.Forecast), FigureOrDash(event.Previous));
}

}  // namespace vc::core::macro
