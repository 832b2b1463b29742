// Chart engine actor benchmarks: trades through PostTicks to the published snapshot, the latency
// of one live trade to the snapshot that holds it, and the four engines of a chart window fed
// together through their group.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "AllocationCounter.h"

#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/ChartGroup.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::chart;
using namespace vc::core::history;
using namespace vc::core::market;
using vc::bench::allocations;
using vc::core::indicators::ActiveIndicators;

namespace {

constexpr double DayEnd = 1718056800 + 86400 - 3600;  // 23 hours after a session open
constexpr int CandlesPerDay = 276;                     // M5 candles in 23 hours
constexpr int TicksPerCandle = 3600;                   // about a million trades a day

const Instrument& Mes() {
    static const Instrument mes = Instruments::Get("MES");
    return mes;
}

const std::vector<Tick>& TradingDay() {
    static const std::vector<Tick> ticks = [] {
        SimulatedTickSource source(Mes(), 20240611);
        return source.InitialTicks(Timeframes::M5, CandlesPerDay, DayEnd, TicksPerCandle);
    }();
    return ticks;
}

// The day cut into shared batches of this many trades.
std::vector<TickBatch> Batches(std::size_t size) {
    const auto& day = TradingDay();
    std::vector<TickBatch> batches;
    for (std::size_t i = 0; i < day.size(); i += size)
        batches.push_back(std::make_shared<const std::vector<Tick>>(day.begin() + static_cast<std::ptrdiff_t>(i),
                                                                    day.begin() + static_cast<std::ptrdiff_t>(std::min(day.size(), i + size))));
    return batches;
}

// (a) One engine, default publish interval, the main chart's default indicator set (second
// argument 1) or none (0): a day of trades posted in batches, until the snapshot that holds them
// all. Items are trades.
void BM_PostTicksToSnapshot(benchmark::State& state) {
    const auto batches = Batches(static_cast<std::size_t>(state.range(0)));
    ChartEngine engine(Mes(), Timeframes::M5);
    if (state.range(1)) engine.SetIndicators(ChartIndicators::From(ActiveIndicators::Defaults()));
    long long allocated = 0;
    std::size_t candles = 0;
    std::size_t overlays = 0;
    for (auto _ : state) {
        engine.Reset(Mes(), Timeframes::M5);
        const long long before = allocations.load(std::memory_order_relaxed);
        for (const TickBatch& batch : batches) engine.PostTicks(batch);
        const auto snapshot = engine.FlushAsync().get();
        allocated += allocations.load(std::memory_order_relaxed) - before;
        candles = static_cast<std::size_t>(snapshot->Candles.Count());
        overlays = snapshot->Overlays->size();
    }
    if (candles != CandlesPerDay) state.SkipWithError("the snapshot does not hold the whole day");
    if (state.range(1) && overlays == 0) state.SkipWithError("the snapshot carries no indicator overlay");
    state.counters["overlays"] = static_cast<double>(overlays);
    const long long ticks = state.iterations() * static_cast<long long>(TradingDay().size());
    state.SetItemsProcessed(ticks);
    state.counters["allocs_per_tick"] = static_cast<double>(allocated) / static_cast<double>(ticks);
}
BENCHMARK(BM_PostTicksToSnapshot)
    ->ArgsProduct({{100, 10'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// (b) One live trade at a time with a 1 ms publish interval and the default indicator set, posted at random moments (0–2 ms
// after the previous one was published): the time until a snapshot holding it is published.
void BM_LiveTickLatency(benchmark::State& state) {
    ChartEngine engine(Mes(), Timeframes::M5, 1);
    engine.SetIndicators(ChartIndicators::From(ActiveIndicators::Defaults()));
    std::atomic<std::int32_t> published{0};
    std::atomic<std::int64_t> publishedAt{0};
    engine.Published.connect([&](const ChartEngine::SnapshotPtr& s) {
        const FrozenCandle* live = s->Candles.Live();
        if (!live) return;
        publishedAt.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        published.store(live->TradeCount(), std::memory_order_release);
        published.notify_one();
    });
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pauseMicros(0, 2000);
    std::vector<double> latencies;
    std::int32_t posted = 0;
    const double start = DayEnd - 300;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(pauseMicros(random)));
        const auto postedAt = std::chrono::steady_clock::now();
        engine.PostTick(Tick{start + posted * 1e-3, 5000, 1, 4999.75, 5000});
        ++posted;
        for (std::int32_t seen = published.load(std::memory_order_acquire); seen < posted;
             seen = published.load(std::memory_order_acquire))
            published.wait(seen, std::memory_order_acquire);
        const auto latency = std::chrono::steady_clock::time_point(
                                 std::chrono::steady_clock::duration(publishedAt.load(std::memory_order_relaxed))) -
                             postedAt;
        const double seconds = std::chrono::duration<double>(latency).count();
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * static_cast<double>(latencies.size())))];
    };
    state.counters["median_ms"] = percentile(0.5) * 1e3;
    state.counters["p99_ms"] = percentile(0.99) * 1e3;
    state.counters["max_ms"] = latencies.back() * 1e3;
}
BENCHMARK(BM_LiveTickLatency)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// (c) A chart window: main M5, side panes H1 and D1 (each with its default indicator set), a
// lower-timeframe M1 inset, fed together through the group until every engine has published the
// day. Items are trades posted to the group.
void BM_GroupOfFourPostTicks(benchmark::State& state) {
    const auto batches = Batches(static_cast<std::size_t>(state.range(0)));
    ChartGroup group(std::make_shared<ChartEngine>(Mes(), Timeframes::M5),
                     {std::make_shared<ChartEngine>(Mes(), Timeframes::H1), std::make_shared<ChartEngine>(Mes(), Timeframes::D1)});
    group.SetLowerTimeframeEngine(std::make_shared<ChartEngine>(Mes(), Timeframes::M1));
    const auto engines = group.All();
    engines[0]->SetIndicators(ChartIndicators::From(ActiveIndicators::Defaults()));
    engines[1]->SetIndicators(ChartIndicators::From(ActiveIndicators::SidePaneDefaults(ActiveIndicators::TopSidePaneAveragePeriod)));
    engines[2]->SetIndicators(
        ChartIndicators::From(ActiveIndicators::SidePaneDefaults(ActiveIndicators::BottomSidePaneAveragePeriod)));
    for (auto _ : state) {
        group.Reset(Mes(), Timeframes::M5);
        for (const TickBatch& batch : batches) group.PostTicks(batch);
        std::vector<std::future<ChartEngine::SnapshotPtr>> flushes;
        for (const auto& engine : engines) flushes.push_back(engine->FlushAsync());
        for (auto& flush : flushes) benchmark::DoNotOptimize(flush.get());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(TradingDay().size()));
}
BENCHMARK(BM_GroupOfFourPostTicks)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
