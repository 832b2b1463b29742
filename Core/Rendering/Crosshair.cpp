/*
 * Turns a pointer position into a price row and candle, and a time and price back into a position,
 * against one frame's layout and with no state of its own. The pointer side divides by row height
 * and column pitch; the other side goes through OverlayProjection and TicksToTop. Both crosshair
 * results must pass the same plot test, while TimeAt also answers for slots beyond the candles.
 */
#include "Core/Rendering/Crosshair.h"

#include <cmath>

#include "Core/Common/Numeric.h"
#include "Core/Market/PriceMath.h"
#include "Core/Rendering/OverlayProjection.h"

namespace vc::core::rendering {

using common::SaturateToInt32;
using common::SaturateToInt64;
using market::PriceMath;

namespace {

// Half-open on both axes: x equal to AxisLeft or y equal to PlotHeight is already outside. A NaN
// coordinate fails the comparisons and counts as outside too.
bool InsidePlot(const FootprintLayout& layout, double x, double y) noexcept {
    return x >= 0 && x < layout.AxisLeft && y >= 0 && y < layout.PlotHeight;
}

}  // namespace

std::optional<CrosshairInfo> Crosshair::At(const FootprintLayout& layout, double x, double y) {
    if (!InsidePlot(layout, x, y)) return std::nullopt;
    CrosshairInfo info;
    info.X = x;
    info.Y = y;
    // Row 0 holds HighestTicks and prices fall as y grows: with HighestTicks 100 and rows of 15
    // px, y = 31 lies in row 2, so 98.
    info.PriceTicks = SaturateToInt32(static_cast<double>(layout.HighestTicks) - std::floor(y / layout.RowHeight));
    info.Price = PriceMath::TicksToPrice(info.PriceTicks, layout.TickSize);
    const double fromFirst = x - layout.ColumnLeft(layout.StartIndex);
    if (fromFirst >= 0) {
        const double k = std::floor(fromFirst / layout.ColumnPitch);
        // The pitch includes the gap after a column. With pitch 12 and width 10, an offset of 35
        // gives k = 2 and a remainder of 11, which is in the gap, so no candle is set.
        if (layout.ColumnWidth >= fromFirst - k * layout.ColumnPitch) {
            const std::int64_t index = layout.StartIndex + SaturateToInt64(k);
            if (index < layout.EndIndex) info.CandleIndex = static_cast<int>(index);
        }
    }
    return info;
}

std::optional<double> Crosshair::TimeAt(market::PriceBarList candles, double barSeconds, const FootprintLayout& layout,
                                        double x) noexcept {
    if (candles.empty() || layout.ColumnPitch <= 0) return std::nullopt;
    const double slot = std::floor((x - layout.ColumnLeft(layout.StartIndex)) / layout.ColumnPitch) + layout.StartIndex;
    const std::int64_t count = static_cast<std::int64_t>(candles.size());
    const std::int64_t e = SaturateToInt64(slot);
    if (e >= 0 && e < count) return candles[static_cast<std::size_t>(e)].OpenTime();
    if (e < 0) return candles[0].OpenTime() + static_cast<double>(e) * barSeconds;
    // With 5 candles and 60 s bars, slot 7 is 3 lengths past the last candle, so 180 s after its
    // open time.
    return candles.back().OpenTime() + static_cast<double>(e - (count - 1)) * barSeconds;
}

std::optional<CrosshairInfo> Crosshair::FromTimeAndPrice(market::PriceBarList candles, double barSeconds,
                                                         const FootprintLayout& layout, double time, double price) {
    if (candles.empty()) return std::nullopt;
    const OverlayProjection projection(candles, layout, barSeconds);
    const double index = std::floor(projection.IndexOfTime(time));
    double x = projection.XOfTime(time);
    // A time late in the chart's newest candle (another chart's candle near the end of this one's)
    // would put the cross past the plot's edge: it stays on the candle that holds the time.
    if (x >= layout.AxisLeft && index >= 0 && index <= static_cast<double>(candles.size()) - 1 &&
        time < candles[candles.size() - 1].OpenTime() + barSeconds)
        x = layout.ColumnLeft(static_cast<int>(index)) + layout.BodyWidth * 0.5;
    // A price halfway between two rows goes to the even tick: 10.5 ticks becomes 10.
    const std::int32_t ticks = SaturateToInt32(common::RoundHalfEven(price / layout.TickSize));
    const double y = layout.TicksToTop(ticks) + layout.RowHeight * 0.5;
    if (!InsidePlot(layout, x, y)) return std::nullopt;
    CrosshairInfo info;
    info.X = x;
    info.Y = y;
    info.PriceTicks = ticks;
    info.Price = PriceMath::TicksToPrice(ticks, layout.TickSize);
    // The index stays a double until it is known to be visible, so the cast to int cannot
    // overflow.
    if (index >= layout.StartIndex && index <= layout.EndIndex - 1) info.CandleIndex = static_cast<int>(index);
    return info;
}

}  // namespace vc::core::rendering
