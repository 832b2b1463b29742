// The hedge's recalculation on a closed candle: the bars of every needed timeframe rebuilt from the
// chart's panels (MES M5 over 20 days and a D1 pane), aggregated and run through the structure
// engine, on the UI thread; one item per recalculation.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Core/Chart/ChartSnapshot.h"
#include "Core/Hedge/HedgeSettingsStore.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/FrozenCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Strategies/HedgeStrategyManager.h"

namespace {

using vc::core::chart::ChartSnapshot;
using vc::core::market::FootprintCandle;
using vc::core::strategies::HedgeStrategyManager;

constexpr double HedgeTick = 0.25;

// Candles of a seeded walk on the quarter-point grid, trending in legs of 20 to 80 candles.
std::vector<FootprintCandle> HedgeWalk(std::size_t count, int seconds, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const auto grid = [](double p) { return std::round(p / HedgeTick) * HedgeTick; };
    std::vector<FootprintCandle> candles;
    candles.reserve(count);
    double price = 5000, time = 1'735'776'000 - static_cast<double>(count) * seconds;
    double drift = 0;
    int left = 0;
    while (candles.size() < count) {
        if (left-- <= 0) {
            left = 20 + static_cast<int>(rng() % 61);
            drift = uniform(-0.6, 0.6) * std::sqrt(seconds / 300.0);
        }
        const double step = std::sqrt(seconds / 300.0);
        const double open = grid(price), close = grid(price + drift + uniform(-2, 2) * step);
        candles.emplace_back(time, open, grid(std::max(open, close) + uniform(0, 1) * step),
                             grid(std::min(open, close) - uniform(0, 1) * step), close, HedgeTick);
        price = close;
        time += seconds;
    }
    return candles;
}

std::shared_ptr<const ChartSnapshot> HedgeSnapshot(const std::vector<FootprintCandle>& candles, int closed,
                                                   const char* timeframe) {
    auto snapshot = std::make_shared<ChartSnapshot>(ChartSnapshot::EmptyFor(
        vc::core::market::Instruments::Get("MES"), *vc::core::market::Timeframes::Find(timeframe)));
    auto frozen = std::make_shared<std::vector<vc::core::market::FrozenCandle>>();
    for (int i = 0; i < closed; ++i) frozen->emplace_back(candles[static_cast<std::size_t>(i)]);
    snapshot->Candles = vc::core::market::CandleList(
        frozen, closed, std::make_shared<vc::core::market::FrozenCandle>(candles[static_cast<std::size_t>(closed)]));
    snapshot->LastPrice = candles[static_cast<std::size_t>(closed)].Close();
    return snapshot;
}

// Default settings (entry H4, exit H1, context D1, swing 50); each tick sees a candle close or
// reopen on the main chart, so each one recalculates.
void BM_HedgeRecalculate(benchmark::State& state) {
    const int m5Count = 20 * 288;
    const auto m5 = HedgeWalk(m5Count + 1, 300, 7);
    const auto d1 = HedgeWalk(121, 86400, 11);
    const std::vector<HedgeStrategyManager::SnapshotPtr> panels[2] = {
        {HedgeSnapshot(m5, m5Count, "M5"), HedgeSnapshot(d1, 120, "D1")},
        {HedgeSnapshot(m5, m5Count - 1, "M5"), HedgeSnapshot(d1, 120, "D1")},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vc-hedge-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    int which = 0;
    {
        HedgeStrategyManager manager(vc::core::hedge::HedgeSettingsStore(folder / "hedge.json"),
                                     [&] { return panels[which]; }, nullptr, nullptr, nullptr, {});
        for (auto _ : state) {
            which ^= 1;
            manager.Tick();
            benchmark::DoNotOptimize(manager.Hedges().data());
        }
        state.counters["hedges"] = static_cast<double>(manager.Hedges().size());
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HedgeRecalculate)->Unit(benchmark::kMillisecond);

}  // namespace
