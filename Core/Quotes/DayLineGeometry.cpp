/*
 * Maps a day's price points to plot coordinates. Of measures the plot and the padded price range
 * once, and the other members work from those stored values. The time span comes from the first
 * and last points, so the points have to be in time order.
 */
#include "Core/Quotes/DayLineGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vc::core::quotes {

double DayLineGeometry::NiceStep(double x) noexcept {
    if (!(x > 0) || !std::isfinite(x)) return 1;
    // For x = 30, p is 10 and f is 3, so the step is 50.
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    const double f = x / p;
    if (f <= 1) return p;
    if (f <= 2) return p * 2;
    if (f <= 2.5) return p * 2.5;
    if (f <= 5) return p * 5;
    return p * 10;
}

int DayLineGeometry::HourStep(double spanSeconds, double plotWidth) noexcept {
    const double span = spanSeconds < 2 ? 1 : spanSeconds;
    // A span of 23400 s on 400 units puts hourly ticks 61.5 units apart, which is too close, and
    // two-hourly ones 123 apart, so the result is 2.
    for (const int hours : std::array{1, 2, 3, 4, 6, 12})
        if (hours * 3600.0 / span * plotWidth >= AxisTickMinimum) return hours;
    return 24;
}

std::optional<DayLineGeometry> DayLineGeometry::Of(const std::vector<Point>& points,
                                                   std::optional<double> previousClose, double width, double height) {
    DayLineGeometry g;
    g.plotWidth_ = width - LabelsWidth;
    g.plotHeight_ = height - Top - HoursHeight;
    if (points.size() < 2 || g.plotWidth_ < MinimumPlot || g.plotHeight_ < MinimumPlot) return std::nullopt;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const auto& [time, price] : points) {
        lo = std::min(lo, price);
        hi = std::max(hi, price);
    }
    if (previousClose) {
        lo = std::min(lo, *previousClose);
        hi = std::max(hi, *previousClose);
    }
    // The second term keeps a flat line from giving an empty range, by which Y would divide:
    // prices all at 100 get 0.05 on each side.
    const double pad = std::max((hi - lo) * 0.06, std::abs(hi) * 0.0005);
    g.lo_ = lo - pad;
    g.hi_ = hi + pad;
    g.first_ = points.front().first;
    g.last_ = points.back().first;
    return g;
}

double DayLineGeometry::X(std::int64_t time) const noexcept {
    // Points that all share one time would divide by zero below, so they go to the middle.
    if (first_ == last_) return plotWidth_ * 0.5;
    return plotWidth_ * static_cast<double>(time - first_) / static_cast<double>(last_ - first_);
}

double DayLineGeometry::Y(double price) const noexcept { return (hi_ - price) / (hi_ - lo_) * plotHeight_ + Top; }

std::vector<double> DayLineGeometry::GridPrices() const {
    const double step = NiceStep((hi_ - lo_) / std::max(2.0, plotHeight_ / 60));
    std::vector<double> out;
    // A range of 98 to 107 on a height of 240 gives a step of 2.5 and lines at 100, 102.5 and 105.
    for (double v = std::ceil(lo_ / step) * step; v <= hi_; v += step) out.push_back(v);
    return out;
}

std::vector<std::int64_t> DayLineGeometry::HourTicks(const common::TimeZone& zone) const {
    const std::int64_t span = last_ - first_ < 2 ? 1 : last_ - first_;
    const std::int64_t step = HourStep(static_cast<double>(span), plotWidth_) * std::int64_t{3600};
    const std::chrono::sys_seconds at{std::chrono::seconds(first_)};
    const std::int64_t local = first_ + zone.OffsetAt(at).count();
    // The second modulo keeps the result within 0 to 3599 for negative times. With an offset of
    // +5:30, a first point at 09:10 UTC is 40 minutes into its local hour, so the first tick falls
    // at 09:30 UTC.
    const std::int64_t intoHour = ((local % 3600) + 3600) % 3600;
    std::vector<std::int64_t> ticks;
    for (std::int64_t t = first_ - intoHour + 3600; t < last_; t += step) ticks.push_back(t);
    return ticks;
}

std::optional<std::size_t> DayLineGeometry::Nearest(const std::vector<Point>& points, const DayLineGeometry& g,
                                                    double x) {
    if (points.empty() || x < 0 || x > g.plotWidth_) return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (std::abs(g.X(points[i].first) - x) < std::abs(g.X(points[best].first) - x)) best = i;
    return best;
}

}  // namespace vc::core::quotes
