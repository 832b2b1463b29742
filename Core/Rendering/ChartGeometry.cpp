/*
 * Turns zoom, scroll and candle prices into the pixel layout of a chart frame. Column pitch by
 * zoom decides how many candles fit, the visible window follows from that, and Compute scales the
 * price rows to the window's high and low. The two pointer-keeping functions invert that
 * arithmetic, so a change to the window or centring formulas must be made in both places. The only
 * state carried between frames is the caller's followedPrice.
 */
#include "Core/Rendering/ChartGeometry.h"

#include <algorithm>
#include <cmath>

#include "Core/Common/Numeric.h"
#include "Core/Market/PriceMath.h"
#include "Core/Rendering/ZoomDetail.h"

namespace vc::core::rendering {

using common::RoundHalfEven;
using common::SaturateToInt32;
using market::PriceMath;

namespace {

constexpr double Axis = FootprintLayout::AxisWidth;

// std::clamp without its precondition; NaN stays NaN.
double Clamp(double v, double lo, double hi) noexcept { return v < lo ? lo : (hi < v ? hi : v); }

}  // namespace

// Each panel takes 15% of the height within 70 to 140 px, and all together at most half: at 600
// px, three panels get 270, while four would need 360 and get 300.
double ChartGeometry::OscillatorHeight(double height, int panels) noexcept {
    if (panels <= 0) return 0;
    return std::min(Clamp(height * 0.15, 70, 140) * panels, height * 0.5);
}

double ChartGeometry::VolumePanelHeight(double height) noexcept { return Clamp(height * 0.14, 32, 80); }

double ChartGeometry::ColumnPitch(double zoom) noexcept {
    if (!ZoomDetail::ShowsFootprint(zoom)) return zoom * 40;
    if (zoom >= 0.5) return zoom * 114;
    // The ramp ends at 10.4 + 46.6 = 57, which is also 0.5 * 114, so the pitch meets the branch
    // above without a jump as long as t reaches 1 at zoom 0.5. ZoomToFit needs a pitch that does
    // not fall as zoom grows.
    const double t = Clamp((zoom - ZoomDetail::FootprintThreshold) / 0.24, 0, 1);
    return 10.4 + 46.6 * t;
}

double ChartGeometry::ColumnWidth(double zoom) noexcept {
    if (ZoomDetail::ShowsFootprint(zoom)) return ColumnPitch(zoom) - 2 * zoom;
    // The 2 px minimum keeps distant candles visible, though they overlap once the pitch drops
    // below 2.
    return std::max(2.0, ColumnPitch(zoom) * 0.7);
}

double ChartGeometry::BodyWidth(double zoom) noexcept {
    if (!ZoomDetail::ShowsFootprint(zoom)) return ColumnWidth(zoom);
    // The body stays at 7.28 px, 70% of the narrowest footprint pitch of 10.4, until zoom passes
    // 0.728.
    return std::max(7.28, std::max(4.0, zoom * 10));
}

int ChartGeometry::ColumnsThatFit(double width, double zoom) noexcept {
    return std::max(1, SaturateToInt32((width - Axis) / ColumnPitch(zoom)));
}

double ChartGeometry::RightFlushInset(double width, double zoom) noexcept {
    // The pixels left over beside whole columns. The floor of 0 matters when not even one column
    // fits, as ColumnsThatFit still answers 1.
    return std::max(0.0, width - Axis - ColumnPitch(zoom) * ColumnsThatFit(width, zoom));
}

double ChartGeometry::ZoomToFit(int candleCount, double width) noexcept {
    const int n = std::max(1, candleCount);
    const double available = (width - Axis) / n;
    if (available >= ColumnPitch(MaxZoom)) return MaxZoom;
    if (ColumnPitch(MinZoom) >= available) return MinZoom;
    // Bisection: the early returns ensure that the candles fit at low and not at high, and each
    // step keeps it so. Returning low therefore gives a zoom at which they fit.
    double low = MinZoom, high = MaxZoom;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) * 0.5;
        if (available >= ColumnPitch(mid)) low = mid;
        else high = mid;
    }
    return low;
}

double ChartGeometry::ClampScroll(double scrollCandles, int candleCount, double width, double zoom) noexcept {
    return Clamp(scrollCandles, -(ColumnsThatFit(width, zoom) - 1.0), FurthestPast(candleCount));
}

ChartGeometry::Window ChartGeometry::VisibleWindow(int candleCount, double width, const ChartView& view) noexcept {
    const int fit = ColumnsThatFit(width, view.Zoom);
    const double scroll = ClampScroll(view.ScrollCandles, candleCount, width, view.Zoom);
    // endRaw may exceed candleCount when scrolled into the future. With 100 candles and 10
    // columns, scroll -5 gives 105 and shows 95 to 100 with five empty slots on the right; scroll
    // 95 gives 5 and shows 0 to 5 with LeftPad 5.
    const int endRaw = std::max(1, SaturateToInt32(candleCount - scroll));
    Window w;
    w.Start = std::max(0, endRaw - fit);
    w.End = std::min(endRaw, candleCount);
    w.LeftPad = std::max(0, fit - endRaw);
    return w;
}

double ChartGeometry::ScrollKeepingPointer(int candleCount, double width, const ChartView& before, double zoomAfter,
                                           double pointerX) noexcept {
    // Distances run from the plot's right edge, where the window ends; a pointer over the axis
    // counts as 0.
    const double d = std::max(0.0, width - Axis - pointerX);
    const double scroll = ClampScroll(before.ScrollCandles, candleCount, width, before.Zoom);
    const int endRaw = std::max(1, SaturateToInt32(candleCount - scroll));
    // With 100 candles, scroll 0 and a pointer 570 px from the edge, pitch 57 puts it at candle
    // 90; at pitch 114 the end must be 95, so the scroll becomes 5. Rounding to whole candles can
    // leave the candle up to half a column off.
    const double underPointer = endRaw - d / ColumnPitch(before.Zoom);
    const double end = underPointer + d / ColumnPitch(zoomAfter);
    return ClampScroll(RoundHalfEven(candleCount - end), candleCount, width, zoomAfter);
}

double ChartGeometry::VerticalOffsetKeepingPointer(const FootprintLayout& layout, double offsetBefore,
                                                   double newRowHeight, double pointerY) noexcept {
    const std::int64_t high = layout.HighestTicks;
    // Undoes the rows / 2 that Compute adds above the centre; the halving must stay an integer
    // division in both.
    const std::int64_t mid = high - (high - layout.LowestTicks + 1) / 2;
    const double centre = static_cast<double>(mid) - offsetBefore;
    const int rowsAfter = std::max(1, SaturateToInt32(layout.PlotHeight / newRowHeight));
    const double tickUnderPointer = static_cast<double>(high) - pointerY / layout.RowHeight;
    // Solves Compute's top row for the offset. With ticks 1001 to 1100, offset 0, rows going from
    // 10 to 20 px, a 1000 px plot and the pointer at 200, the tick is 1080 and the result 10 +
    // 1080 - 25 - 1050 = 15.
    return pointerY / newRowHeight + tickUnderPointer - rowsAfter / 2 - centre;
}

std::optional<FootprintLayout> ChartGeometry::Compute(market::PriceBarList candles, double tickSize, double width,
                                                      double height, const ChartView& view,
                                                      std::optional<double>& followedPrice, int oscillatorPanels,
                                                      std::optional<double> newestAbove) {
    const int count = static_cast<int>(std::min<std::size_t>(candles.size(), 2147483647u));
    const Window w = VisibleWindow(count, width, view);
    if (w.Start >= w.End || width <= Axis || height <= 0) return std::nullopt;

    const double volumeHeight = view.ShowVolumePanel ? VolumePanelHeight(height) : 0;
    const double oscHeight = OscillatorHeight(height, oscillatorPanels);
    const double statsHeight = view.ShowBarStats ? FootprintLayout::BarStatsHeight : 0;
    const double plotHeight =
        std::max(MinPlotHeight, height - FootprintLayout::TimeAxisHeight - statsHeight - volumeHeight - oscHeight);

    double high = candles[static_cast<std::size_t>(w.Start)].High();
    double low = candles[static_cast<std::size_t>(w.Start)].Low();
    for (int i = w.Start + 1; i < w.End; ++i) {
        const market::IPriceBar& c = candles[static_cast<std::size_t>(i)];
        high = std::max(high, c.High());
        low = std::min(low, c.Low());
    }
    // Rounding absorbs floating-point error in the division, and the 1 counts both end rows: 1.00
    // to 1.10 at tick 0.01 needs 11. The sum is 64-bit so that a saturated count cannot overflow.
    const std::int64_t rowsNeeded = static_cast<std::int64_t>(SaturateToInt32(RoundHalfEven((high - low) / tickSize))) + 1;

    const double rowBase = view.Zoom * 15;
    double scale = view.VerticalScale;
    double offset = view.VerticalOffsetTicks;
    if (view.AutoFit) {
        // rowBase cancels out, so within the scale limits the fitted row height does not depend on
        // zoom: a 450 px plot and 100 rows give 4.05 px.
        scale = Clamp(plotHeight * AutoFitFill / static_cast<double>(rowsNeeded) / rowBase, AutoFitMinScale,
                      AutoFitMaxScale);
        offset = 0;
    }
    double rowHeight = rowBase * scale;
    int rows = std::max(1, SaturateToInt32(plotHeight / rowHeight));

    double centre;
    if (rowsNeeded <= rows) {
        centre = (high + low) * 0.5;
        // Stored so that following starts from here once the range stops fitting.
        followedPrice = centre;
    } else {
        const double lastClose = candles[static_cast<std::size_t>(w.End - 1)].Close();
        if (!followedPrice) followedPrice = lastClose;
        // Only without a manual offset is the price pulled along, to within 30% of the rows from
        // the last visible close; otherwise the window holds still.
        if (offset == 0) {
            const double band = FollowBand * rows * tickSize;
            followedPrice = Clamp(*followedPrice, lastClose - band, lastClose + band);
        }
        centre = *followedPrice;
    }

    const std::int32_t rawHighest = PriceMath::PriceToTicks(centre + tickSize * offset + (rows / 2) * tickSize, tickSize);
    std::int32_t highestTicks = PriceMath::PriceToTicks(PriceMath::TicksToPrice(rawHighest, tickSize), tickSize);
    std::int32_t fitOffset = 0;
    // The newest candle's foot kept above newestAbove: the range's top keeps the fit's margin and
    // the rows shrink until that foot is clear.
    if (view.AutoFit && newestAbove && w.End == count && rowsNeeded <= rows) {
        const std::int32_t top = PriceMath::PriceToTicks(high, tickSize);
        const std::int32_t foot = PriceMath::PriceToTicks(candles[static_cast<std::size_t>(count - 1)].Low(), tickSize);
        if (static_cast<double>(highestTicks - foot + 1) * rowHeight > *newestAbove) {
            const double margin = plotHeight * (1 - AutoFitFill) / 2;
            // Rows from top to foot share the space between the margin and newestAbove: margin
            // 22.5, limit 382.5 and 90 rows give 4 px. A limit inside the margin gives no positive
            // height and leaves the first fit alone.
            const double fitted = (*newestAbove - margin) / static_cast<double>(top - foot + 1);
            if (fitted > 0) {
                rowHeight = std::min(rowHeight, std::max(fitted, rowBase * AutoFitMinScale));
                rows = std::max(1, SaturateToInt32(plotHeight / rowHeight));
                // Flooring keeps the foot clear: 22.5 / 4 gives 5 rows above the top, so the foot
                // ends at 95 * 4 = 380, above 382.5.
                highestTicks = top + SaturateToInt32(std::floor(margin / rowHeight));
                // The offset that would give this same top row from the plain centre with the new
                // row count.
                fitOffset = highestTicks - PriceMath::PriceToTicks(centre + (rows / 2) * tickSize, tickSize);
            }
        }
    }

    FootprintLayout layout;
    layout.StartIndex = w.Start;
    layout.EndIndex = w.End;
    layout.ColumnWidth = ColumnWidth(view.Zoom);
    layout.ColumnPitch = ColumnPitch(view.Zoom);
    layout.BodyWidth = BodyWidth(view.Zoom);
    layout.RowHeight = rowHeight;
    layout.PlotHeight = plotHeight;
    layout.VolumeHeight = volumeHeight;
    layout.AxisLeft = width - Axis;
    layout.Width = width;
    layout.Height = height;
    layout.HighestTicks = highestTicks;
    // Both end rows are inclusive; the double arithmetic avoids integer overflow before
    // saturating.
    layout.LowestTicks = SaturateToInt32(static_cast<double>(highestTicks) - rows + 1);
    layout.TickSize = tickSize;
    layout.ShowNumbers = view.ShowContractNumbers && ZoomDetail::ShowsNumbers(view.Zoom, view.NumbersMinZoom);
    layout.ShowFootprint = ZoomDetail::ShowsFootprint(view.Zoom);
    layout.LeftPadColumns = w.LeftPad;
    layout.ShowBarStats = view.ShowBarStats;
    layout.ShowHud = view.ShowHud;
    layout.LeftInset = RightFlushInset(width, view.Zoom);
    layout.OscillatorHeight = oscHeight;
    layout.OscillatorPanels = oscHeight > 0 ? oscillatorPanels : 0;
    layout.FitOffsetTicks = fitOffset;
    return layout;
}

}  // namespace vc::core::rendering
