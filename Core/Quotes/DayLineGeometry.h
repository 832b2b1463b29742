#pragma once
// Where the enlarged day line puts things: the plot (all but 78 units at the right for price
// labels and 26 at the bottom for hours, from y = 10), the padded price range, the price grid
// and the hourly time axis.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Common/TimeZones.h"

namespace vc::core::quotes {

class DayLineGeometry {
public:
    static constexpr double LabelsWidth = 78;
    static constexpr double HoursHeight = 26;
    static constexpr double Top = 10;
    static constexpr double MinimumPlot = 20;
    static constexpr double AxisTickMinimum = 80;  // units between two hour ticks at least

    using Point = std::pair<std::int64_t, double>;  // (epoch seconds, price)

    // 1 for x not above 0 or not a number; else 1, 2, 2.5, 5 or 10 times the power of ten at or
    // below x, the first at or above x.
    static double NiceStep(double x) noexcept;
    // The first of 1, 2, 3, 4, 6 and 12 hours whose ticks lie at least 80 units apart, else 24.
    static int HourStep(double spanSeconds, double plotWidth) noexcept;

    // None with fewer than two points or a plot under 20 units either way ("no data" to show).
    static std::optional<DayLineGeometry> Of(const std::vector<Point>& points, std::optional<double> previousClose,
                                             double width, double height);

    double PlotWidth() const noexcept { return plotWidth_; }
    double PlotHeight() const noexcept { return plotHeight_; }
    double Low() const noexcept { return lo_; }
    double High() const noexcept { return hi_; }

    double X(std::int64_t time) const noexcept;
    double Y(double price) const noexcept;

    // The grid prices: multiples of NiceStep(range / max(2, plot height / 60)) within the range.
    std::vector<double> GridPrices() const;
    // The hour ticks after the local hour that holds the first point, before the last point.
    std::vector<std::int64_t> HourTicks(const common::TimeZone& zone) const;
    // The index of the point whose X is nearest to x (the first of equally near ones); none when
    // x lies outside [0, plot width].
    static std::optional<std::size_t> Nearest(const std::vector<Point>& points, const DayLineGeometry& g, double x);

private:
    DayLineGeometry() = default;

    double plotWidth_ = 0, plotHeight_ = 0;
    double lo_ = 0, hi_ = 0;
    std::int64_t first_ = 0, last_ = 0;
};

}  // namespace vc::core::quotes
