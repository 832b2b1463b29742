/*
 * Turns two chart points into signed price and time distances and formats them for display.
 * Between fills the fields once, and the text methods derive their strings from them.
 */
#include "Core/Drawings/Measurement.h"

#include <cmath>

#include <fmt/format.h>

#include "Core/Common/AmountPrivacy.h"
#include "Core/Common/NumberFormat.h"

namespace vc::core::drawings {

Measurement Measurement::Between(const DrawingPoint& origin, const DrawingPoint& current, double tickSize,
                                 double tickValue, double barSeconds) noexcept {
    Measurement m;
    const double change = current.Price - origin.Price;
    m.Ticks = common::SaturateToInt32(common::RoundHalfEven(change / tickSize));
    // Uses the rounded ticks so that money and tick count agree: 3 points at 0.25 per tick are 12
    // ticks, or 150 at 12.5 each.
    m.Dollars = m.Ticks * tickValue;
    if (origin.Price != 0) m.PercentChange = change / origin.Price * 100;
    m.Seconds = current.Time - origin.Time;
    // Halves go to the even count: 150 seconds of 60-second bars are 2.5, giving 2.
    m.Candles = common::SaturateToInt32(common::RoundHalfEven(std::fabs(m.Seconds) / barSeconds));
    return m;
}

std::string Measurement::FormatDuration(double seconds) {
    // Rounding comes before the split, so 3599.6 gives "1h 00m".
    const std::int64_t s = common::SaturateToInt64(common::RoundHalfEven(std::fabs(seconds)));
    const std::int64_t h = s / 3600, m = (s % 3600) / 60, r = s % 60;
    if (h > 0) return fmt::format("{}h {:02}m", h, m);
    if (m > 0) return fmt::format("{}m {:02}s", m, r);
    return fmt::format("{}s", r);
}

std::string Measurement::TicksText() const { return common::FormatInteger(Ticks, "+0;-0;0") + " ticks"; }

std::string Measurement::DollarsText() const {
    if (common::AmountPrivacy::Hidden()) return common::AmountPrivacy::Mask;
    // The sign goes before the dollar symbol, hence the absolute value; zero gets a plus.
    return std::string(Dollars < 0 ? "-" : "+") + "$" + common::FormatNumber(std::fabs(Dollars), "N2");
}

std::string Measurement::PercentText() const {
    if (!PercentChange) return {};
    return common::FormatNumber(*PercentChange, "+0.00;-0.00;0.00") + "%";
}

std::string Measurement::DetailText() const {
    return FormatDuration(Seconds) + " · " + std::to_string(Candles) + " velas";
}

}  // namespace vc::core::drawings
