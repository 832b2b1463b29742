/*
 * Places closed trades on the chart, finds the one under the pointer and writes its tooltip.
 * Layout filters the trades and projects them to pixels, and MarkAt searches the marks it made, so
 * both need the same settings and marks laid out for the current projection. The two TooltipOf
 * overloads differ only in how an instant becomes local time and share one template for the text.
 */
#include "Core/Rendering/TradeMarks.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"
#include "Core/Common/TimeZones.h"

namespace vc::core::rendering {

namespace {

using Milliseconds = std::chrono::milliseconds;
using Instant = std::chrono::sys_time<Milliseconds>;
using LocalInstant = std::chrono::local_time<Milliseconds>;

// Epoch seconds to whole milliseconds (toward zero), kept within about ±285 years of 1970, where
// the clocks' nanosecond counts cannot overflow.
Instant InstantOf(double epochSeconds) {
    constexpr double LimitMs = 9e12;
    const double ms = std::clamp(epochSeconds * 1000, -LimitMs, LimitMs);
    // NaN comes through the clamp unchanged, as its comparisons are all false, so it is replaced
    // by 0 before the conversion to an integer.
    return Instant(Milliseconds(common::SaturateToInt64(std::isnan(ms) ? 0 : ms)));
}

std::string DayAndTime(LocalInstant t) {
    // floor rounds to the earlier day even before 1970, where a plain cast would round toward
    // zero, so t - day stays between 0 and 24 hours.
    const auto day = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::seconds>(t - day));
    return fmt::format("{:02}/{:02} {:02}:{:02}:{:02}", static_cast<unsigned>(date.day()),
                       static_cast<unsigned>(date.month()), time.hours().count(), time.minutes().count(),
                       time.seconds().count());
}

std::string TimeOnly(LocalInstant t) {
    const auto day = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::seconds>(t - day));
    return fmt::format("{:02}:{:02}:{:02}", time.hours().count(), time.minutes().count(), time.seconds().count());
}

// toLocal must return a LocalInstant, as both formatting helpers take one. The exit is written
// without its date, even when it falls on another day than the entry.
template <class ToLocal>
std::string Tooltip(const brokers::ClosedTrade& trade, ToLocal toLocal) {
    return fmt::format("{} {} {} · {}\n{} → {}\n{} → {}\n{}", trade.IsBuy ? "Compra" : "Venta", trade.Quantity,
                       trade.TradedSymbol, trade.IsReal ? "REAL" : "Simulado",
                       common::FormatNumber(trade.EntryPrice, "0.00###"),
                       common::FormatNumber(trade.ExitPrice, "0.00###"), DayAndTime(toLocal(InstantOf(trade.EntryTime))),
                       TimeOnly(toLocal(InstantOf(trade.ExitTime))), trade.ResultText());
}

}  // namespace

std::vector<TradeMark> TradeMarks::Layout(std::span<const brokers::ClosedTrade> trades,
                                          const indicators::TradesOnChartSettings& settings, double rightEdge,
                                          const OverlayProjection& projection) {
    std::vector<TradeMark> marks;
    for (const brokers::ClosedTrade& trade : trades) {
        if (trade.IsReal ? !settings.ShowReal : !settings.ShowPaper) continue;
        // This drops trades by time before any pixel is computed. The visible time reaches past
        // the last candle, so the pixel test below is still needed to cut at rightEdge.
        if (projection.IsOutsideVisibleTime(trade.EntryTime, trade.ExitTime)) continue;
        const double entryX = projection.XOfTime(trade.EntryTime);
        const double exitX = projection.XOfTime(trade.ExitTime);
        // Both ends must lie beyond the same side for a trade to be dropped; one entered left of
        // the plot and closed right of it is kept, since its ends span the view.
        if (std::max(entryX, exitX) < 0 || std::min(entryX, exitX) > rightEdge) continue;
        // The mark holds its own copy of the trade, so it does not point back into the span.
        marks.push_back(TradeMark{.Trade = trade,
                                  .EntryX = entryX,
                                  .EntryY = projection.YOfPrice(trade.EntryPrice),
                                  .ExitX = exitX,
                                  .ExitY = projection.YOfPrice(trade.ExitPrice)});
    }
    return marks;
}

double TradeMarks::PointerRadius(const indicators::TradesOnChartSettings& settings) noexcept {
    // Half the arrow plus 2 px, but at least 6: an arrow of 20 gives 12, one of 4 would give 4 and
    // gets 6.
    return std::max(6.0, settings.ArrowSize * 0.5 + 2);
}

std::optional<TradeMark> TradeMarks::MarkAt(std::span<const TradeMark> marks,
                                            const indicators::TradesOnChartSettings& settings, double x, double y) {
    const double radius = PointerRadius(settings);
    // The reach is a square around the point, not a circle, so its corners count as well.
    const auto near = [&](double px, double py) { return std::fabs(px - x) <= radius && std::fabs(py - y) <= radius; };
    // The search runs from the back, so where marks overlap the later one in the list wins. An
    // exit can be hit only while exits are shown.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it)
        if (near(it->EntryX, it->EntryY) || (settings.ShowExit && near(it->ExitX, it->ExitY))) return *it;
    return std::nullopt;
}

std::string TradeMarks::TooltipOf(const brokers::ClosedTrade& trade, const common::TimeZone& zone) {
    return Tooltip(trade, [&](Instant t) { return zone.ToLocal(t); });
}

std::string TradeMarks::TooltipOf(const brokers::ClosedTrade& trade) {
    return Tooltip(trade, [](Instant t) {
        // The system clock may count finer than milliseconds, and a finer local time does not
        // convert implicitly to LocalInstant, so it is floored to the type the helpers take.
        return std::chrono::floor<Milliseconds>(common::LocalTimeOf(std::chrono::system_clock::time_point(t)));
    });
}

}  // namespace vc::core::rendering
