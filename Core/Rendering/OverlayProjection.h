#pragma once
// Times and prices to screen pixels for the overlays of one frame. Candle times are irregular
// (nights, weekends), so a time maps to a fractional candle index found by bisection.

#include <utility>

#include "Core/Market/PriceBarList.h"
#include "Core/Rendering/FootprintLayout.h"

namespace vc::core::rendering {

class OverlayProjection {
public:
    // Does not own the candles: the list must outlive the projection.
    OverlayProjection(market::PriceBarList candles, const FootprintLayout& layout, double barSeconds) noexcept
        : candles_(candles), layout_(layout), barSeconds_(barSeconds) {}

    const FootprintLayout& Layout() const noexcept { return layout_; }
    double BarSeconds() const noexcept { return barSeconds_; }

    // The last candle whose open time is at or before the time; -1 before the first candle.
    int LastIndexAtOrBefore(double time) const noexcept;

    // The fractional candle index of a time: whole candle lengths before the first candle, an
    // unbounded extrapolation after the last, and at most 0.999 into a candle otherwise. 0 for no
    // candles.
    double IndexOfTime(double time) const noexcept;

    // x of the middle of the candle body at that time.
    double XOfTime(double time) const noexcept {
        return (IndexOfTime(time) - layout_.StartIndex + layout_.LeftPadColumns) * layout_.ColumnPitch +
               layout_.LeftInset + layout_.BodyWidth * 0.5;
    }

    // y of the middle of the price's row.
    double YOfPrice(double price) const noexcept { return layout_.PriceToTop(price) + layout_.RowHeight * 0.5; }

    // The span of times (from, to) that overlays must consider: two candles before the first visible
    // one, and at least 20 candles past the last visible one or as far as the width holds columns.
    // (0, 0) when the layout's candles are not in the list.
    std::pair<double, double> VisibleTime() const noexcept;

    bool IsOutsideVisibleTime(double firstTime, double lastTime) const noexcept;

private:
    market::PriceBarList candles_;
    FootprintLayout layout_;
    double barSeconds_;
};

}  // namespace vc::core::rendering
