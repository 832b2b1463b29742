#pragma once
// The one-line description of a candle in the heads-up display.

#include <string>
#include <vector>

#include "Core/Market/FrozenCandle.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::rendering {

class ChartHud {
public:
    // "dd/MM HH:mm  O …  H …  L …  C …  Δ …  V …": the open time on the local clock, prices with
    // priceDecimals decimals, the delta always signed, at most two decimals for delta and volume.
    static std::string Describe(const market::FrozenCandle& candle, int priceDecimals);
    // The same seven parts, one by one, for a line that has to leave some out, on a chart of the
    // timeframe: from D1 up the time is the candle's trading date, "dd/MM/yyyy", as on the axis.
    static std::vector<std::string> Parts(const market::FrozenCandle& candle, int priceDecimals,
                                          const market::Timeframe& timeframe);
};

}  // namespace vc::core::rendering
