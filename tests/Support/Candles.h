#pragma once
// Footprint candles for test tables.

#include <initializer_list>
#include <vector>

#include "Core/Market/FootprintCandle.h"

namespace vc::test {

struct LevelVolumes {
    int Ticks;
    double Buy;
    double Sell;
};

// A candle with these levels (buy, sell per price in ticks) at tick size 0.25; its prices are those
// given, or without them the levels' extremes.
inline vc::core::market::FootprintCandle Candle(double openTime, std::initializer_list<LevelVolumes> levels,
                                                double barVolume = 0, double high = 0, double low = 0,
                                                double close = 0) {
    constexpr double tickSize = 0.25;
    if (levels.size() > 0 && high == 0 && low == 0) {
        int lo = levels.begin()->Ticks, hi = lo;
        for (const auto& l : levels) lo = l.Ticks < lo ? l.Ticks : lo, hi = l.Ticks > hi ? l.Ticks : hi;
        high = hi * tickSize, low = lo * tickSize, close = high;
    }
    vc::core::market::FootprintCandle candle(openTime, close, high, low, close, tickSize);
    std::vector<vc::core::market::FootprintCandle::StoredLevel> stored;
    for (const auto& l : levels) stored.push_back({l.Ticks, l.Buy, l.Sell});
    candle.RestoreDetails(stored, static_cast<int>(stored.size()), 0, {});
    candle.SetBarVolume(barVolume);
    return candle;
}

}  // namespace vc::test
