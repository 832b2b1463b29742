#include "Core/Chart/SimulatedTickSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Market/PriceMath.h"

namespace vc::core::chart {

namespace {

std::mt19937 SeededGenerator(std::optional<std::int32_t> seed) {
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
    for (std::int64_t i = 0; i < count; ++i) ticks.push_back(Next(start + static_cast<double>(i) * step));
    return ticks;
}

std::vector<market::Tick> SimulatedTickSource::InitialTicksEndingHere(const market::Timeframe& timeframe, int candleCount,
                                                                    double endTimestamp, int ticksPerCandle) {
    using market::PriceMath;
    const double standing = midPrice_;
    std::vector<market::Tick> ticks = InitialTicks(timeframe, candleCount, endTimestamp, ticksPerCandle);
    const std::int64_t shift = static_cast<std::int64_t>(PriceMath::PriceToTicks(standing, tickSize_)) -
                               PriceMath::PriceToTicks(midPrice_, tickSize_);
    const auto moved = [&](double price) {
        return PriceMath::TicksToPrice(PriceMath::PriceToTicks(price, tickSize_) + shift, tickSize_);
    };
    for (market::Tick& tick : ticks) {
        tick.Price = moved(tick.Price);
        if (tick.Bid) tick.Bid = moved(*tick.Bid);
        if (tick.Ask) tick.Ask = moved(*tick.Ask);
    }
    midPrice_ = standing;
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

std::vector<market::FootprintCandle> SimulatedTickSource::HistoryCandles(const market::Timeframe& timeframe, int candleCount,
                                                                      double endOpenTime, double endPrice) {
    std::vector<market::FootprintCandle> candles;
    if (candleCount <= 0 || timeframe.Seconds <= 0) return candles;
    using market::PriceMath;
    // The trades of InitialTicks move the price by about one tick² of variance per second.
    const double spread = std::sqrt(static_cast<double>(timeframe.Seconds));
    std::normal_distribution<double> body(0.0, spread);
    std::normal_distribution<double> wick(0.0, spread * 0.35);
    std::uniform_real_distribution<double> share(0.35, 0.65);
    std::uniform_real_distribution<double> jitter(0.6, 1.4);
    const double volumePerSecond = 20;  // 900 trades of about 6.8 contracts every five minutes
    // Open times by the timeframe's own rules (sessions for D1 and W1), walking back from the candle
    // that holds endOpenTime.
    std::vector<double> opens(static_cast<std::size_t>(candleCount));
    double open = timeframe.OpenTime(endOpenTime);
    for (int i = candleCount - 1; i >= 0; --i) opens[static_cast<std::size_t>(i)] = open = timeframe.OpenTime(open - 1);
    candles.reserve(static_cast<std::size_t>(candleCount));
    // Walk back from the close of the newest candle, then build the candles oldest first.
    struct Prices {
        std::int32_t Open, High, Low, Close;
    };
    std::vector<Prices> walk(static_cast<std::size_t>(candleCount));
    // The walk stays on the 32-bit tick grid however far out the end price lies (a saturated price
    // in ticks must not wrap around), so a candle's range is only ever the walk's own.
    const auto onGrid = [](double ticks) {
        return static_cast<std::int32_t>(std::clamp(ticks, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                                    static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    };
    std::int32_t close = PriceMath::PriceToTicks(endPrice, tickSize_);
    for (int i = candleCount - 1; i >= 0; --i) {
        const std::int32_t first = onGrid(static_cast<double>(close) - std::round(body(random_)));
        const std::int32_t high = onGrid(static_cast<double>(std::max(first, close)) + std::round(std::fabs(wick(random_))));
        const std::int32_t low = onGrid(static_cast<double>(std::min(first, close)) - std::round(std::fabs(wick(random_))));
        walk[static_cast<std::size_t>(i)] = {first, high, low, close};
        close = first;
    }
    for (int i = 0; i < candleCount; ++i) {
        const Prices& p = walk[static_cast<std::size_t>(i)];
        market::FootprintCandle candle(opens[static_cast<std::size_t>(i)], PriceMath::TicksToPrice(p.Open, tickSize_),
                                       PriceMath::TicksToPrice(p.High, tickSize_), PriceMath::TicksToPrice(p.Low, tickSize_),
                                       PriceMath::TicksToPrice(p.Close, tickSize_), tickSize_);
        const double levels = static_cast<double>(p.High) - static_cast<double>(p.Low) + 1;
        const double perLevel = volumePerSecond * timeframe.Seconds / levels;
        const double middle = (static_cast<double>(p.High) + p.Low) * 0.5;
        std::vector<market::FootprintCandle::StoredLevel> footprint;
        footprint.reserve(static_cast<std::size_t>(levels));
        double total = 0;
        for (std::int64_t t = p.Low; t <= p.High; ++t) {
            // Twice as heavy in the middle of the range as at its ends.
            const double weight = 1.5 - std::fabs(static_cast<double>(t) - middle) / std::max(1.0, levels);
            const double volume = std::max(1.0, std::round(perLevel * weight * jitter(random_)));
            const double buy = std::round(volume * share(random_));
            footprint.push_back({static_cast<std::int32_t>(t), buy, volume - buy});
            total += volume;
        }
        const double meanSize = 6.8;  // of the trade sizes drawn by Next
        candle.RestoreDetails(footprint, static_cast<std::int32_t>(std::min(2e9, std::round(total / meanSize))), total, {});
        candles.push_back(std::move(candle));
    }
    return candles;
}

}  // namespace vc::core::chart
