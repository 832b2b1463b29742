/*
 * Finds the range of the swing that begins at a given candle. Find locates the candle, lets
 * SwingGoesUp pick the direction, then asks ConfirmedPivotIndex for the swing's end: a pivot
 * closes the range, and without one the range is live from the start candle.
 */
#include "Core/Indicators/Profiles/SwingRange.h"

#include <algorithm>
#include <cstddef>

namespace vc::core::indicators {

using market::IPriceBar;
using market::PriceBarList;

namespace {

const market::IPriceBar& At(const market::PriceBarList& candles, int i) { return candles[static_cast<std::size_t>(i)]; }

int Count(const market::PriceBarList& candles) { return static_cast<int>(candles.size()); }

}  // namespace

std::optional<ProfileRange> SwingRange::Find(market::PriceBarList candles, double firstCandleTime, double barSeconds) {
    const auto k = IndexOfCandle(candles, firstCandleTime);
    if (!k) return std::nullopt;
    const bool up = SwingGoesUp(candles, *k);
    const double start = At(candles, *k).OpenTime();
    if (const auto p = ConfirmedPivotIndex(candles, *k, up))
        return ProfileRange{start, At(candles, *p).OpenTime() + barSeconds, false};
    return ProfileRange{start, candles.back().OpenTime() + barSeconds, true};
}

std::optional<int> SwingRange::IndexOfCandle(market::PriceBarList candles, double openTime) {
    for (int i = 0; i < Count(candles); ++i)
        if (At(candles, i).OpenTime() == openTime) return i;
    return std::nullopt;
}

bool SwingRange::SwingGoesUp(market::PriceBarList candles, int start) {
    const int count = Count(candles);
    const int from = std::max(0, start - PivotNeighbours);
    const int to = std::min(count - 1, start + PivotNeighbours);
    const market::IPriceBar& k = At(candles, start);
    double lowest = k.Low(), highest = k.High();
    for (int i = from; i <= to; ++i) {
        lowest = std::min(lowest, At(candles, i).Low());
        highest = std::max(highest, At(candles, i).High());
    }
    // The low is tested first, so a candle that is both the lowest and the highest of its
    // neighbourhood counts as an upward start.
    if (!(lowest < k.Low())) return true;
    if (!(k.High() < highest)) return false;
    return At(candles, std::min(start + PivotNeighbours, count - 1)).Close() >= k.Close();
}

std::optional<int> SwingRange::ConfirmedPivotIndex(market::PriceBarList candles, int start, bool goingUp) {
    const double s = goingUp ? 1 : -1;
    const market::IPriceBar& k = At(candles, start);
    const double origin = goingUp ? k.Low() : k.High();
    double extreme = goingUp ? k.High() : k.Low();
    int best = start;
    for (int i = start + 1; i < Count(candles); ++i) {
        const market::IPriceBar& c = At(candles, i);
        const double v = goingUp ? c.High() : c.Low();
        // The comparison is strict: an equal extreme leaves the pivot at the earlier candle.
        if (s * (v - extreme) > 0) {  // the swing extends; this candle is not tested as a retracement
            extreme = v;
            best = i;
            continue;
        }
        const double r = goingUp ? c.Low() : c.High();
        const double move = s * (extreme - origin);
        // For a rise from 100 to 110 the move is 10, and a low of 106 gives back 4, which is
        // compared with the set share of 10. Without move > 0 a flat start would confirm at once,
        // since 0 >= 0.
        if (move > 0 && s * (extreme - r) >= RetracementThatConfirmsThePivot * move) return best;
    }
    return std::nullopt;
}

}  // namespace vc::core::indicators
