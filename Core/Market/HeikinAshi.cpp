/*
 * Averages each candle with the bar computed before it, in a single forward pass that cannot be
 * reordered.
 */
#include "Core/Market/HeikinAshi.h"

#include <algorithm>

namespace vc::core::market {

std::vector<HeikinAshiBar> HeikinAshi::Compute(std::span<const Candle> candles) {
    std::vector<HeikinAshiBar> bars;
    bars.reserve(candles.size());
    for (size_t i = 0; i < candles.size(); ++i) {
        const Candle& c = candles[i];
        HeikinAshiBar bar;
        bar.Close = (c.Open + c.High + c.Low + c.Close) * 0.25;
        // The first bar has no predecessor and uses its own candle: open 10 and close 14 give 12.
        bar.Open = i == 0 ? (c.Open + c.Close) * 0.5 : (bars.back().Open + bars.back().Close) * 0.5;
        bar.High = std::max({c.High, bar.Open, bar.Close});
        bar.Low = std::min({c.Low, bar.Open, bar.Close});
        bars.push_back(bar);
    }
    return bars;
}

}  // namespace vc::core::market
