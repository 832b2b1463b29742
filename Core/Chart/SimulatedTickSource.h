#pragma once
// Plausible trades without a connection: a random walk on the tick grid with a one-tick spread, a
// random aggressor side and a skewed choice of trade sizes. Reproducible for a given seed. Not
// thread-safe: one caller at a time.

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "Core/Market/Instrument.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::chart {

class SimulatedTickSource {
public:
    // Price change per trade in whole ticks, drawn uniformly.
    static constexpr std::array<int, 6> DriftSteps = {-1, 0, 0, 0, 0, 1};
    // Trade sizes, drawn uniformly.
    static constexpr std::array<double, 10> Sizes = {1, 1, 1, 2, 2, 3, 5, 8, 15, 30};

    // Without a seed the generator is seeded unpredictably.
    explicit SimulatedTickSource(const market::Instrument& instrument, std::optional<std::int32_t> seed = std::nullopt);

    // One trade at this time, bid and ask both present.
    market::Tick Next(double timestamp);

    // candleCount × ticksPerCandle trades evenly spaced over the candleCount candle periods that end
    // at endTimestamp, the last one a step before it. Empty when either count is not positive.
    std::vector<market::Tick> InitialTicks(const market::Timeframe& timeframe, int candleCount, double endTimestamp,
                                   int ticksPerCandle = 900);

    // The bid of the last trade, where the walk goes on from (the start price before any).
    double Price() const noexcept { return midPrice_; }

    // One to six trades, all at this time.
    std::vector<market::Tick> Burst(double timestamp);

private:
    std::mt19937 random_;
    double tickSize_;
    double midPrice_;
};

}  // namespace vc::core::chart
