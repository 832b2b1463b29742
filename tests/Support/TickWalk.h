#pragma once
// Footprint candles from a seeded random walk of trades, for pictures and benchmarks that must be
// the same on every run: each trade moves the price by at most one tick, sizes are mostly small
// with an occasional block, and the side follows the tick rule.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Core/Market/CandleList.h"
#include "Core/Market/FootprintAggregator.h"
#include "Core/Market/FrozenCandle.h"
#include "Core/Market/PriceMath.h"
#include "Core/Market/Timeframe.h"

namespace vc::test {

// `candles` candles of the timeframe ending at endTime (an open time plus one candle), each with
// `tradesPerCandle` trades spread evenly over it, starting at startPrice; the last one is live.
inline core::market::CandleList WalkCandles(double tickSize, double startPrice, const core::market::Timeframe& timeframe,
                                 int candles, int tradesPerCandle, double endTime, std::uint32_t seed) {
    std::mt19937 rng(seed);
    core::market::FootprintAggregator aggregator(tickSize, timeframe);
    std::int64_t ticks = core::market::PriceMath::PriceToTicks(startPrice, tickSize);
    const double start = endTime - static_cast<double>(candles) * timeframe.Seconds;
    const double spacing = static_cast<double>(timeframe.Seconds) / tradesPerCandle;
    int drift = 0;
    for (int i = 0; i < candles * tradesPerCandle; ++i) {
        if (i % 150 == 0) drift = static_cast<int>(rng() % 3) - 1;  // spells of buying or selling
        const int r = static_cast<int>(rng() % 100);
        if (r < 30 + drift * 6) ++ticks;
        else if (r >= 70 + drift * 6) --ticks;
        const std::uint32_t s = rng() % 100;
        const double size = s < 2 ? 20 + rng() % 40 : 1 + s % 6;
        aggregator.AddTick({start + i * spacing, core::market::PriceMath::TicksToPrice(ticks, tickSize), size});
    }
    auto closed = std::make_shared<std::vector<core::market::FrozenCandle>>();
    const auto& built = aggregator.Candles();
    for (std::size_t i = 0; i + 1 < built.size(); ++i) closed->emplace_back(built[i]);
    const auto count = static_cast<std::int32_t>(closed->size());
    return core::market::CandleList(std::move(closed), count,
                                    built.empty() ? nullptr : std::make_shared<const core::market::FrozenCandle>(built.back()));
}

}  // namespace vc::test
