// Automatic strategies: the range scan over long M5 series (the indicator scans every closed candle
// on each recomputation), and the "rangos" planner over the live 400 candles, which runs both
// scanners on the UI thread on every candle close.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "Core/AutoStrategies/RangePlanner.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Market/FrozenCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Panel/TradingPanelModel.h"
#include "Core/Strategies/StrongObStrategyManager.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/RangeStrategy/PatternScanner.h"
#include "Core/RangeStrategy/RangeScanner.h"

using vc::core::market::FootprintCandle;
using vc::core::rangestrategy::RangeStrategySettings;

namespace {

constexpr double Tick = 0.25;

// M5 candles of a seeded walk on the quarter-point grid: pushes of 3 to 6 candles of 1.5 to 4 points
// in one direction, each followed by a consolidation of 20 to 150 candles inside a band 3 to 12
// points high, flat, sloped or narrowing.
std::vector<FootprintCandle> Walk(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const auto grid = [](double p) { return std::round(p / Tick) * Tick; };
    std::vector<FootprintCandle> candles;
    candles.reserve(count);
    double price = 5000, time = 1'700'000'100;
    const auto add = [&](double close) {
        const double open = grid(price), last = grid(close);
        const double high = grid(std::max(open, last) + uniform(0, 0.75));
        const double low = grid(std::min(open, last) - uniform(0, 0.75));
        candles.emplace_back(time, open, high, low, last, Tick);
        time += 300;
        price = last;
    };
    while (candles.size() < count) {
        const double direction = rng() % 2 ? 1 : -1;
        for (int i = 3 + static_cast<int>(rng() % 4); i > 0; --i) add(price + direction * uniform(1.5, 4));
        const int length = 20 + static_cast<int>(rng() % 131);
        const double height = uniform(3, 12);
        const double slope = rng() % 3 == 0 ? uniform(-0.08, 0.08) : 0;
        const double narrowing = rng() % 3 == 0 ? height / (1.5 * length) : 0;
        const double top = direction > 0 ? price : price + height;
        for (int k = 0; k < length; ++k) {
            const double upper = top + slope * k - narrowing * k / 2;
            const double lower = top - height + slope * k + narrowing * k / 2;
            add(uniform(lower, upper));
        }
    }
    candles.erase(candles.begin() + static_cast<std::ptrdiff_t>(count), candles.end());
    return candles;
}

void BM_RangeScan(benchmark::State& state) {
    const std::vector<FootprintCandle> candles = Walk(static_cast<std::size_t>(state.range(0)), 40);
    const RangeStrategySettings settings;
    std::size_t ranges = 0;
    for (auto _ : state) {
        const auto scan = vc::core::rangestrategy::RangeScanner::Scan(candles, settings, Tick);
        ranges = scan.Ranges.size();
        benchmark::DoNotOptimize(scan);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["ranges"] = static_cast<double>(ranges);
}
BENCHMARK(BM_RangeScan)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_PatternScan(benchmark::State& state) {
    const std::vector<FootprintCandle> candles = Walk(static_cast<std::size_t>(state.range(0)), 40);
    const RangeStrategySettings settings;
    std::size_t patterns = 0;
    for (auto _ : state) {
        const auto scan = vc::core::rangestrategy::PatternScanner::Scan(candles, settings, Tick);
        patterns = scan.Patterns.size();
        benchmark::DoNotOptimize(scan);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["patterns"] = static_cast<double>(patterns);
}
BENCHMARK(BM_PatternScan)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The planner over the last 400 closed candles, at several places of the series.
void BM_RangePlannerLive(benchmark::State& state) {
    const std::vector<FootprintCandle> series = Walk(20'000, 41);
    const RangeStrategySettings settings = RangeStrategySettings{}.Normalized();
    std::size_t end = 400;
    for (auto _ : state) {
        const std::span<const FootprintCandle> live(series.data() + end - 400, 400);
        auto plans = vc::core::autostrategies::RangePlanner::Plan(live, settings, Tick, live.back().Close());
        benchmark::DoNotOptimize(plans);
        end = end + 397 < series.size() ? end + 397 : 400;
    }
}
BENCHMARK(BM_RangePlannerLive)->Unit(benchmark::kMillisecond);

// One planning tick of a strategy manager (argument 0: "strongob", 1: "rangos") on a chart of 1,000
// closed M5 candles whose newest candle has just closed: the copy of the last 400, the planner, the
// queue and the sends to the simulated account through a trading panel, on the UI loop. One item
// per evaluation; the UI budget is 16 ms.
void BM_StrategyEvaluation(benchmark::State& state) {
    namespace asio = boost::asio;
    using namespace vc::core;
    const std::vector<FootprintCandle> series = Walk(1'200, 7);
    const market::Instrument mes = market::Instruments::Get("MES");
    const auto snapshotOf = [&](int closed) {
        auto snapshot = std::make_shared<chart::ChartSnapshot>(
            chart::ChartSnapshot::EmptyFor(mes, *market::Timeframes::Find("M5")));
        auto frozen = std::make_shared<std::vector<market::FrozenCandle>>();
        for (int i = 0; i < closed; ++i) frozen->emplace_back(series[static_cast<std::size_t>(i)]);
        snapshot->Candles = market::CandleList(frozen, closed, nullptr);
        snapshot->LastPrice = series[static_cast<std::size_t>(closed - 1)].Close();
        return std::shared_ptr<const chart::ChartSnapshot>(snapshot);
    };
    // Two snapshots in turn: every tick sees a new closed count and plans.
    const std::shared_ptr<const chart::ChartSnapshot> snapshots[2] = {snapshotOf(1'000), snapshotOf(1'001)};

    asio::io_context io;
    panel::TradingPanelModel::Services services;
    services.Ui = io.get_executor();
    services.Quotes = [&] { return snapshots[0]; };
    panel::TradingPanelModel panelModel(std::move(services));
    panelModel.SetInstrument(mes);
    panelModel.Rebind();
    io.run();

    autostrategies::AutoStrategySettings settings;
    settings.Strategy = std::string(state.range(0) == 0 ? autostrategies::AutoStrategySettings::StrongObKey
                                                        : autostrategies::AutoStrategySettings::RangesKey);
    settings.Sessions = "0:00-23:59";
    std::size_t turn = 0;
    strategies::StrongObStrategyManager::Services managerServices;
    managerServices.Ui = io.get_executor();
    strategies::StrongObStrategyManager manager(
        settings,
        [&]() -> std::optional<strategies::StrategyChart> {
            return strategies::StrategyChart{"MES", [&] { return snapshots[turn % 2]; }, {}, &panelModel, {}};
        },
        [] { return std::nullopt; }, [](const std::string&) {}, [] {},
        [] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 20'000 + 10)); }, nullptr,
        std::move(managerServices));
    manager.Play();
    for (auto _ : state) {
        ++turn;
        asio::co_spawn(io, manager.TickAsync(), asio::detached);
        io.restart();
        io.run();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(manager.StatusLine());
}
BENCHMARK(BM_StrategyEvaluation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
