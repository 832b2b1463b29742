#pragma once
// Turns a click on one candle into the profile range of the swing that starts there: the swing's
// direction comes from the candle's neighbourhood, and it runs to the extreme that a 38.2 %
// retracement confirms, or, unconfirmed, live to the newest candle.
//
// Works on any random-access list of bars in time order whose elements are IPriceBar objects or
// pointers to them (FootprintCandle, FrozenCandle, shared_ptr<const FrozenCandle> ...).

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <type_traits>

#include "Core/Engine/IPriceBar.h"
#include "Core/Indicators/ProfileRange.h"

namespace vc::core::indicators {

class SwingRange {
public:
    static constexpr int PivotNeighbours = 5;
    static constexpr double RetracementThatConfirmsThePivot = 0.382;

    // None when no candle opens exactly at `firstCandleTime`.
    template <class Bars>
    static std::optional<ProfileRange> Find(const Bars& candles, double firstCandleTime, double barSeconds) {
        const auto k = IndexOfCandle(candles, firstCandleTime);
        if (!k) return std::nullopt;
        const bool up = SwingGoesUp(candles, *k);
        const double start = Bar(candles[*k]).OpenTime();
        if (const auto p = ConfirmedPivotIndex(candles, *k, up))
            return ProfileRange{start, Bar(candles[*p]).OpenTime() + barSeconds, false};
        return ProfileRange{start, Bar(candles[std::size(candles) - 1]).OpenTime() + barSeconds, true};
    }

    // The first candle whose open time equals `openTime` exactly.
    template <class Bars>
    static std::optional<int> IndexOfCandle(const Bars& candles, double openTime) {
        const int count = Count(candles);
        for (int i = 0; i < count; ++i)
            if (Bar(candles[i]).OpenTime() == openTime) return i;
        return std::nullopt;
    }

    // Up when the candle holds the low of its ±5 neighbourhood; else down when it holds the high;
    // else by the close five candles on (or of the last candle) against its own.
    template <class Bars>
    static bool SwingGoesUp(const Bars& candles, int start) {
        const int count = Count(candles);
        const int from = std::max(0, start - PivotNeighbours);
        const int to = std::min(count - 1, start + PivotNeighbours);
        const engine::IPriceBar& k = Bar(candles[start]);
        double lowest = k.Low(), highest = k.High();
        for (int i = from; i <= to; ++i) {
            lowest = std::min(lowest, Bar(candles[i]).Low());
            highest = std::max(highest, Bar(candles[i]).High());
        }
        if (!(lowest < k.Low())) return true;
        if (!(k.High() < highest)) return false;
        return Bar(candles[std::min(start + PivotNeighbours, count - 1)]).Close() >= k.Close();
    }

    // The candle of the swing's extreme once a later candle retraces 38.2 % of the move from the
    // start candle's origin; none when the list ends first.
    template <class Bars>
    static std::optional<int> ConfirmedPivotIndex(const Bars& candles, int start, bool goingUp) {
        const int count = Count(candles);
        const double s = goingUp ? 1 : -1;
        const engine::IPriceBar& k = Bar(candles[start]);
        const double origin = goingUp ? k.Low() : k.High();
        double extreme = goingUp ? k.High() : k.Low();
        int best = start;
        for (int i = start + 1; i < count; ++i) {
            const engine::IPriceBar& c = Bar(candles[i]);
            const double v = goingUp ? c.High() : c.Low();
            if (s * (v - extreme) > 0) {  // the swing extends; this candle is not a retracement
                extreme = v;
                best = i;
                continue;
            }
            const double r = goingUp ? c.Low() : c.High();
            const double move = s * (extreme - origin);
            if (move > 0 && s * (extreme - r) >= RetracementThatConfirmsThePivot * move) return best;
        }
        return std::nullopt;
    }

private:
    static const engine::IPriceBar& Bar(const engine::IPriceBar& bar) noexcept { return bar; }
    template <class Pointer>
        requires(!std::is_base_of_v<engine::IPriceBar, Pointer>)
    static const engine::IPriceBar& Bar(const Pointer& bar) noexcept {
        return *bar;
    }

    template <class Bars>
    static int Count(const Bars& candles) {
        return static_cast<int>(std::size(candles));
    }
};

}  // namespace vc::core::indicators
