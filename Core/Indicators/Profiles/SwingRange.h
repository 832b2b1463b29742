#pragma once
// Turns a click on one candle into the profile range of the swing that starts there: the swing's
// direction comes from the candle's neighbourhood, and it runs to the extreme that a 38.2 %
// retracement confirms, or, unconfirmed, live to the newest candle. Candles in time order.

#include <optional>

#include "Core/Indicators/Profiles/ProfileRange.h"
#include "Core/Market/PriceBarList.h"

namespace vc::core::indicators {

class SwingRange {
public:
    static constexpr int PivotNeighbours = 5;
    static constexpr double RetracementThatConfirmsThePivot = 0.382;

    // None when no candle opens exactly at `firstCandleTime`.
    static std::optional<ProfileRange> Find(market::PriceBarList candles, double firstCandleTime, double barSeconds);

    // The first candle whose open time equals `openTime` exactly.
    static std::optional<int> IndexOfCandle(market::PriceBarList candles, double openTime);

    // Up when the candle holds the low of its ±5 neighbourhood; else down when it holds the high;
    // else by the close five candles on (or of the last candle) against its own.
    static bool SwingGoesUp(market::PriceBarList candles, int start);

    // The candle of the swing's extreme once a later candle retraces 38.2 % of the move from the
    // start candle's origin; none when the list ends first.
    static std::optional<int> ConfirmedPivotIndex(market::PriceBarList candles, int start, bool goingUp);
};

}  // namespace vc::core::indicators
