// Chart engine benchmarks: trades aggregated into footprint candles, and the memory a closed
// candle keeps.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <random>
#include <vector>

#include "AllocationCounter.h"

#include "Core/Market/FootprintAggregator.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::market;
using vc::bench::allocations;
using vc::bench::liveBytes;

namespace {

constexpr double TickSize = 0.25;
constexpr double DayStart = 1718056800;  // a session open, 18:00 New York
constexpr int TradesPerDay = 1'000'000;

// One trading day: about a million trades over 23 hours, the price wandering over ~400 ticks, a
// quarter of the trades in bursts of 1,000 within one second; trades mostly hit the quote.
const std::vector<Tick>& TradingDay() {
    static const std::vector<Tick> ticks = [] {
        std::mt19937_64 rng(20240611);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<Tick> out;
        out.reserve(TradesPerDay);
        const int seconds = 23 * 3600;
        const int bursts = 250;
        std::vector<int> burstSeconds;
        for (int i = 0; i < bursts; ++i) burstSeconds.push_back(static_cast<int>(unit(rng) * seconds));
        std::sort(burstSeconds.begin(), burstSeconds.end());
        const double quietRate = static_cast<double>(TradesPerDay - bursts * 1000) / seconds;
        int ticks = 22000;  // 5500.00
        const int low = 21800, high = 22200;
        std::size_t nextBurst = 0;
        for (int s = 0; s < seconds && static_cast<int>(out.size()) < TradesPerDay; ++s) {
            int count = static_cast<int>(quietRate + unit(rng));
            while (nextBurst < burstSeconds.size() && burstSeconds[nextBurst] == s) {
                count += 1000;
                ++nextBurst;
            }
            count = std::min(count, TradesPerDay - static_cast<int>(out.size()));
            for (int i = 0; i < count; ++i) {
                const double r = unit(rng);
                if (r < 0.15 && ticks < high) ++ticks;
                else if (r > 0.85 && ticks > low) --ticks;
                const double price = ticks * TickSize;
                const double size = unit(rng) < 0.02 ? 10 + static_cast<int>(unit(rng) * 90) : 1 + static_cast<int>(unit(rng) * 3);
                const bool atAsk = unit(rng) < 0.5;
                Tick t{DayStart + s + static_cast<double>(i) / (count + 1), price, size, {}, {}};
                if (unit(rng) < 0.9) {
                    t.Bid = atAsk ? price - TickSize : price;
                    t.Ask = atAsk ? price : price + TickSize;
                }
                out.push_back(t);
            }
        }
        return out;
    }();
    return ticks;
}

// Trades per second into the footprint candles of one timeframe, a fresh aggregator per day.
void AggregateTradingDay(benchmark::State& state, const Timeframe& timeframe) {
    const std::vector<Tick>& day = TradingDay();
    long long allocationsDuringRuns = 0;
    std::size_t candles = 0;
    for (auto _ : state) {
        FootprintAggregator aggregator(TickSize, timeframe);
        const long long before = allocations.load(std::memory_order_relaxed);
        for (const Tick& tick : day) aggregator.AddTick(tick);
        allocationsDuringRuns += allocations.load(std::memory_order_relaxed) - before;
        candles = aggregator.Candles().size();
        benchmark::DoNotOptimize(aggregator.Candles().back().TotalVolume());
    }
    const double runs = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(day.size()));
    state.counters["candles"] = static_cast<double>(candles);
    // Allocations come from new candles and new levels, not from trades.
    state.counters["allocs_per_candle"] = static_cast<double>(allocationsDuringRuns) / runs / static_cast<double>(candles);
    state.counters["allocs_per_tick"] = static_cast<double>(allocationsDuringRuns) / runs / static_cast<double>(day.size());
}

void BM_AggregateTradingDay_M1(benchmark::State& state) { AggregateTradingDay(state, Timeframes::M1); }
void BM_AggregateTradingDay_M5(benchmark::State& state) { AggregateTradingDay(state, Timeframes::M5); }
BENCHMARK(BM_AggregateTradingDay_M1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AggregateTradingDay_M5)->Unit(benchmark::kMillisecond);

// The same day with one trade in 500 stamped ten minutes early, as a feed that reconnects may
// deliver them, through the chart engine's entry that counts refusals instead of raising them: a
// refused trade should cost no more than an accepted one.
void BM_AggregateTradingDay_M5_OutOfOrder(benchmark::State& state) {
    std::vector<Tick> day = TradingDay();
    for (std::size_t i = 499; i < day.size(); i += 500) day[i].Timestamp -= 600;
    long long refused = 0;
    for (auto _ : state) {
        FootprintAggregator aggregator(TickSize, Timeframes::M5);
        refused = 0;
        for (const Tick& tick : day)
            refused += aggregator.TryAddTick(tick) != FootprintAggregator::TickOutcome::Added;
        benchmark::DoNotOptimize(aggregator.Candles().back().TotalVolume());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(day.size()));
    state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(BM_AggregateTradingDay_M5_OutOfOrder)->Unit(benchmark::kMillisecond);

// Once a candle's levels exist, a trade allocates nothing.
void BM_AddTickToExistingLevels(benchmark::State& state) {
    const std::vector<Tick>& day = TradingDay();
    // The burst-free trades of one M5 candle, replayed at prices the candle already holds.
    std::vector<Tick> trades;
    for (const Tick& t : day) {
        if (t.Timestamp >= DayStart + 300) break;
        trades.push_back(t);
    }
    FootprintAggregator aggregator(TickSize, Timeframes::M5);
    for (const Tick& t : trades) aggregator.AddTick(t);
    for (Tick& t : trades) t.Timestamp = DayStart + 299;
    long long allocated = 0;
    long long added = 0;
    for (auto _ : state) {
        const long long before = allocations.load(std::memory_order_relaxed);
        for (const Tick& t : trades) aggregator.AddTick(t);
        allocated += allocations.load(std::memory_order_relaxed) - before;
        added += static_cast<long long>(trades.size());
    }
    state.SetItemsProcessed(added);
    state.counters["allocs_per_tick"] = static_cast<double>(allocated) / static_cast<double>(added);
}
BENCHMARK(BM_AddTickToExistingLevels);

// Bytes that one closed candle of 40 levels keeps: the candle object and what it owns.
void BM_ClosedCandleMemory_40Levels(benchmark::State& state) {
    constexpr int Candles = 2000;
    constexpr int Levels = 40;
    double bytesPerCandle = 0;
    for (auto _ : state) {
        std::vector<Tick> trades;
        trades.reserve(Candles * 200);
        for (int c = 0; c < Candles; ++c)
            for (int i = 0; i < 200; ++i)
                trades.push_back(Tick{DayStart + c * 60 + i * 0.25, (22000 + (i * 7 + c) % Levels) * TickSize, 1.0 + i % 5, {}, {}});
        const long long before = liveBytes.load(std::memory_order_relaxed);
        FootprintAggregator aggregator(TickSize, Timeframes::M1);
        for (const Tick& t : trades) aggregator.AddTick(t);
        const auto& list = aggregator.Candles();
        const long long heap = liveBytes.load(std::memory_order_relaxed) - before;
        // The list's own buffer holds the candle objects (with spare capacity); count the objects
        // once each, plus what the closed candles own; the forming candle is left out.
        const long long listBuffer = static_cast<long long>(malloc_usable_size(const_cast<FootprintCandle*>(list.data())));
        const long long owned = heap - listBuffer;
        long long formingOwned = 0;
        {
            const long long mark = liveBytes.load(std::memory_order_relaxed);
            FootprintCandle copy = list.back();  // a compact copy stands in for the forming candle's share
            formingOwned = liveBytes.load(std::memory_order_relaxed) - mark;
            benchmark::DoNotOptimize(copy);
        }
        bytesPerCandle = static_cast<double>(owned - formingOwned) / (Candles - 1) + sizeof(FootprintCandle);
        if (list.front().Levels().Count() != Levels) state.SkipWithError("candles do not have 40 levels");
    }
    state.counters["bytes_per_closed_candle"] = bytesPerCandle;
    state.counters["sizeof_candle"] = sizeof(FootprintCandle);
}
BENCHMARK(BM_ClosedCandleMemory_40Levels)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
