// Volume profiles over a month of one-minute footprint candles: the whole session profile, and a
// range profile with its histogram and anchored VWAP, as the chart engine computes them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Core/Indicators/Profiles/RangeProfile.h"
#include "Core/Indicators/Profiles/VolumeProfile.h"
#include "Core/Market/FootprintAggregator.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframes.h"

using vc::core::market::FootprintCandle;
using namespace vc::core::indicators;

namespace {

constexpr int kCandles = 30000;       // about a month of M1 candles (23 hours x 22 days)
constexpr int kLevelsPerCandle = 40;  // traded levels per candle
constexpr double kTickSize = 0.25;

// A random walk of the price, each candle trading a run of adjacent levels around its price.
std::vector<FootprintCandle> MonthOfM1() {
    std::mt19937 rng(20240715);
    std::uniform_int_distribution<int> step(-12, 12);
    std::uniform_int_distribution<int> size(1, 40);
    std::vector<FootprintCandle> candles;
    candles.reserve(kCandles);
    std::int32_t price = 22000;  // 5500.00
    double openTime = 1721080800;
    std::vector<FootprintCandle::StoredLevel> levels(kLevelsPerCandle);
    for (int i = 0; i < kCandles; ++i, openTime += 60) {
        price += step(rng);
        const std::int32_t low = price - kLevelsPerCandle / 2;
        for (int k = 0; k < kLevelsPerCandle; ++k)
            levels[static_cast<std::size_t>(k)] = {low + k, static_cast<double>(size(rng)), static_cast<double>(size(rng))};
        FootprintCandle candle(openTime, price * kTickSize, (low + kLevelsPerCandle - 1) * kTickSize, low * kTickSize,
                               price * kTickSize, kTickSize);
        candle.RestoreDetails(levels, kLevelsPerCandle * 10, kLevelsPerCandle * 200.0, {});
        candles.push_back(std::move(candle));
    }
    return candles;
}

// Laid into an aggregator as a chart's history, so the candles are stored as a chart holds its
// closed candles.
const std::vector<FootprintCandle>& Candles() {
    static const vc::core::market::FootprintAggregator aggregator = [] {
        vc::core::market::FootprintAggregator a(kTickSize, *vc::core::market::Timeframes::Find("M1"));
        a.LoadHistory(MonthOfM1());
        return a;
    }();
    return aggregator.Candles();
}

void Report(benchmark::State& state, const std::optional<SessionProfile>& profile) {
    state.SetItemsProcessed(state.iterations() * kCandles);
    if (profile) state.counters["price levels"] = static_cast<double>(profile->HighTicks - profile->LowTicks + 1);
}

void BM_SessionProfileMonthOfM1(benchmark::State& state) {
    const auto& candles = Candles();
    std::optional<SessionProfile> profile;
    for (auto _ : state) {
        profile = VolumeProfile::BuildSessionProfile(candles, ProfileSettings{});
        benchmark::DoNotOptimize(profile);
    }
    Report(state, profile);
}
BENCHMARK(BM_SessionProfileMonthOfM1)->Unit(benchmark::kMillisecond);

void BM_AccumulateMonthOfM1(benchmark::State& state) {
    const auto& candles = Candles();
    for (auto _ : state) benchmark::DoNotOptimize(VolumeProfile::Accumulate(candles));
    state.SetItemsProcessed(state.iterations() * kCandles);
}
BENCHMARK(BM_AccumulateMonthOfM1)->Unit(benchmark::kMillisecond);

void BM_RangeProfileMonthOfM1(benchmark::State& state) {
    const auto& candles = Candles();
    const ProfileRange range{candles.front().OpenTime(), 0, true};
    std::optional<RangeProfileResult> result;
    for (auto _ : state) {
        result = RangeProfile::Compute(candles, range, 60);
        benchmark::DoNotOptimize(result);
    }
    Report(state, result ? std::optional<SessionProfile>(result->Profile) : std::nullopt);
}
BENCHMARK(BM_RangeProfileMonthOfM1)->Unit(benchmark::kMillisecond);

}  // namespace
