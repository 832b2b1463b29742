/*
 * Reads a plan from a position drawing's first three points and measures how far the candles
 * carried the price each way, up to the candle that reaches the stop or target.
 */
#include "Core/Drawings/PositionPlan.h"

#include <algorithm>

#include "Core/Drawings/DrawingKinds.h"

namespace vc::core::drawings {

std::optional<PositionPlan> PositionPlan::Of(const Drawing& drawing) noexcept {
    const auto& p = drawing.PointList();
    if (!DrawingKinds::IsPosition(drawing.Kind) || p.size() < 3) return std::nullopt;
    return PositionPlan{p[0].Price, p[1].Price, p[2].Price};
}

double PositionPlan::Between(double value, double a, double b) noexcept {
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

// With entry 100, stop 95 and target 110, a first candle of high 112 and low 99 ends the scan and
// yields 110 and 99. Without candles both prices are the entry.
PositionProgress PositionPlan::ProgressIn(market::PriceBarList candles, double entryTime,
                                          double barSeconds) const noexcept {
    const bool isLong = Target > Entry;
    // First candle whose open time + barSeconds > entryTime.
    std::size_t lo = 0, hi = candles.size();
    // The binary search needs candles in ascending time. With 60-second bars opening at 0 and 60,
    // an entry at 60 selects the second.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (candles[mid].OpenTime() + barSeconds > entryTime)
            hi = mid;
        else
            lo = mid + 1;
    }
    double favorable = Entry, adverse = Entry;
    for (std::size_t i = lo; i < candles.size(); ++i) {
        const double high = candles[i].High(), low = candles[i].Low();
        if (isLong) {
            favorable = std::max(favorable, high);
            adverse = std::min(adverse, low);
            if (high >= Target || low <= Stop) break;
        } else {
            favorable = std::min(favorable, low);
            adverse = std::max(adverse, high);
            if (low <= Target || high >= Stop) break;
        }
    }
    // Candles can overshoot the plan, so both extremes are clamped to it.
    return {Between(favorable, Entry, Target), Between(adverse, Stop, Entry)};
}

}  // namespace vc::core::drawings
