/*
 * Generates trades by moving one stored price step by step with a single random generator. Next
 * draws every trade; InitialTicks and Burst call it in a loop, so each goes on from where the
 * previous call left the walk. The order of calls therefore matters: a seed repeats its trades
 * only for the same sequence of calls.
 */
#include "Core/Chart/SimulatedTickSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Market/PriceMath.h"

namespace vc::core::chart {

namespace {

std::mt19937 SeededGenerator(std::optional<std::int32_t> seed) {
    // The cast wraps a negative seed, so -1 becomes 4294967295 and is still repeatable.
    if (seed) return std::mt19937(static_cast<std::uint32_t>(*seed));
    std::random_device device;
    std::seed_seq sequence{device(), device(), device(), device()};
    return std::mt19937(sequence);
}

}  // namespace

SimulatedTickSource::SimulatedTickSource(const market::Instrument& instrument, std::optional<std::int32_t> seed)
    : random_(SeededGenerator(seed)), tickSize_(instrument.TickSize), midPrice_(instrument.SimulatedStartPrice) {}

market::Tick SimulatedTickSource::Next(double timestamp) {
    std::uniform_int_distribution<int> stepIndex(0, static_cast<int>(DriftSteps.size()) - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> sizeIndex(0, static_cast<int>(Sizes.size()) - 1);

    const int step = DriftSteps[static_cast<std::size_t>(stepIndex(random_))];
    // With a tick of 0.25, a price of 100.00 and a step of 1, the bid becomes 100.25 and the ask
    // 100.50.
    midPrice_ = market::PriceMath::SnapToTick(midPrice_ + step * tickSize_, tickSize_);
    const double bid = midPrice_;
    const double ask = market::PriceMath::SnapToTick(midPrice_ + tickSize_, tickSize_);
    const double price = unit(random_) < 0.5 ? ask : bid;
    const double size = Sizes[static_cast<std::size_t>(sizeIndex(random_))];
    return market::Tick{timestamp, price, size, bid, ask};
}

std::vector<market::Tick> SimulatedTickSource::InitialTicks(const market::Timeframe& timeframe, int candleCount, double endTimestamp,
                                                    int ticksPerCandle) {
    std::vector<market::Tick> ticks;
    if (candleCount <= 0 || ticksPerCandle <= 0) return ticks;
    const double seconds = timeframe.Seconds;
    const double start = endTimestamp - candleCount * seconds;
    const double step = seconds / ticksPerCandle;
    const std::int64_t count = static_cast<std::int64_t>(candleCount) * ticksPerCandle;
    ticks.reserve(static_cast<std::size_t>(count));
    // Each time is computed from the index rather than by adding up steps, so rounding errors do
    // not accumulate; 900 trades in 300 seconds lie a third of a second apart.
    for (std::int64_t i = 0; i < count; ++i) ticks.push_back(Next(start + static_cast<double>(i) * step));
    return ticks;
}

std::vector<market::Tick> SimulatedTickSource::Burst(double timestamp) {
    std::uniform_int_distribution<int> count(1, 6);
    const int n = count(random_);
    std::vector<market::Tick> ticks;
    ticks.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ticks.push_back(Next(timestamp));
    return ticks;
}

}  // namespace vc::core::chart
