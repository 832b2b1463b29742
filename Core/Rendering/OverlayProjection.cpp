/*
 * Places times on the irregular candle list by bisection and works out which span of time a
 * frame's overlays have to cover. IndexOfTime builds on LastIndexAtOrBefore, and
 * IsOutsideVisibleTime on VisibleTime. The bisection relies on ascending open times, the divisions
 * on a candle length and column pitch other than zero.
 */
#include "Core/Rendering/OverlayProjection.h"

#include <algorithm>

namespace vc::core::rendering {

int OverlayProjection::LastIndexAtOrBefore(double time) const noexcept {
    int lo = 0, hi = static_cast<int>(candles_.size()) - 1, found = -1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (candles_[static_cast<std::size_t>(mid)].OpenTime() <= time) {
            // The search goes on to the right after a match, so the last of several equal open
            // times wins.
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

double OverlayProjection::IndexOfTime(double time) const noexcept {
    if (candles_.empty()) return 0;
    const int i = LastIndexAtOrBefore(time);
    if (i < 0) return (time - candles_[0].OpenTime()) / barSeconds_;
    const double into = (time - candles_[static_cast<std::size_t>(i)].OpenTime()) / barSeconds_;
    if (i == static_cast<int>(candles_.size()) - 1) return i + into;
    // A time in a gap stays with the candle before it: with 60 s candles, a time three hours after
    // candle 5 opened, but before candle 6, gives 5.999 and not 185.
    return i + std::min(0.999, into);
}

std::pair<double, double> OverlayProjection::VisibleTime() const noexcept {
    const int count = static_cast<int>(candles_.size());
    if (layout_.StartIndex < 0 || layout_.StartIndex >= layout_.EndIndex || layout_.EndIndex > count) return {0, 0};
    const double first = candles_[static_cast<std::size_t>(layout_.StartIndex)].OpenTime();
    const double last = candles_[static_cast<std::size_t>(layout_.EndIndex - 1)].OpenTime();
    const double from = first - 2 * barSeconds_;
    const double columns = std::max(0.0, layout_.Width / layout_.ColumnPitch);
    // With 100 gapless candles in view and room for 150 columns, the second term reaches 150
    // candles past the first, the other only 119.
    const double to = std::max(last + 20 * barSeconds_, first + columns * barSeconds_);
    return {from, to};
}

bool OverlayProjection::IsOutsideVisibleTime(double firstTime, double lastTime) const noexcept {
    const auto [from, to] = VisibleTime();
    // The two times may come in either order, and a span that just touches an end of the range
    // counts as inside.
    return std::max(firstTime, lastTime) < from || std::min(firstTime, lastTime) > to;
}

}  // namespace vc::core::rendering
