#pragma once
// History requests and their bars: the duration text of a request, and a bar as a footprint candle.

#include <optional>
#include <string>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframe.h"
#include "Ibkr/TwsBar.h"

namespace vc::ibkr {

class TwsBars {
public:
    // "<years> Y" (rounded up) for more than 365 days, else "<days> D" with at least one day.
    static std::string DurationFor(int days);

    // The bar as a candle without levels: a time of more than 8 digits is its open time in epoch
    // seconds; otherwise the trimmed time must be a date "yyyyMMdd", and the candle opens at the
    // timeframe's open time of that day's noon (UTC). Nothing for any other time text. A volume of
    // 0 or less becomes 0.
    static std::optional<core::market::FootprintCandle> ToCandle(const TwsBar& bar,
                                                                 const core::market::Timeframe& timeframe,
                                                                 double tickSize);
};

}  // namespace vc::ibkr
