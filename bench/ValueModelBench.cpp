// Per-call cost of the conversions that run for every tick: price <-> ticks and candle open times.

#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "Core/Market/PriceMath.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::market;

namespace {

// Calls per benchmark iteration, and the length of both input series. ReportAllocations divides by
// iterations times this number, so each timed loop must make exactly this many calls.
constexpr int kBatch = 4096;

std::vector<double> Prices() {
    std::vector<double> p(kBatch);
    // Prices go up one 0.25 tick at a time from 6800 to 6899.75 and start again; the added 0, 1e-9
    // or 2e-9 leaves two of every three a hair above their tick.
    for (int i = 0; i < kBatch; ++i) p[static_cast<size_t>(i)] = 6800.0 + (i % 400) * 0.25 + ((i * 7) % 3) * 1e-9;
    return p;
}

// A trading day of timestamps, a few per second, as a live feed delivers them.
std::vector<double> Times() {
    std::vector<double> t(kBatch);
    const double start = 1721080800.0;  // 2024-07-15 22:00 UTC, a session open
    // Steps of 20 s spread the 4096 stamps over 81,900 s (22 h 45 min), so a full M5 candle gets
    // 15 of them.
    for (int i = 0; i < kBatch; ++i) t[static_cast<size_t>(i)] = start + i * 20.0 + 0.125;
    return t;
}

// The count in before has to be read after the inputs are built, or their vectors would be counted
// as allocations of the measured calls.
void ReportAllocations(benchmark::State& state, long long before) {
    state.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(vc::bench::allocations.load() - before) / static_cast<double>(state.iterations() * kBatch));
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_PriceToTicks(benchmark::State& state) {
    const auto prices = Prices();
    const long long before = vc::bench::allocations.load();
    for (auto _ : state)
        for (double p : prices) benchmark::DoNotOptimize(PriceMath::PriceToTicks(p, 0.25));
    ReportAllocations(state, before);
}
BENCHMARK(BM_PriceToTicks);

void BM_TicksToPrice(benchmark::State& state) {
    const long long before = vc::bench::allocations.load();
    // 27200 ticks of 0.25 are 6800 points, so this covers the same 400 ticks as Prices.
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(PriceMath::TicksToPrice(27200 + i % 400, 0.25));
    ReportAllocations(state, before);
}
BENCHMARK(BM_TicksToPrice);

void BM_OpenTime(benchmark::State& state, const Timeframe* tf) {
    const auto times = Times();
    benchmark::DoNotOptimize(tf->OpenTime(times[0]));  // zone database loaded before measuring
    const long long before = vc::bench::allocations.load();
    for (auto _ : state)
        for (double t : times) benchmark::DoNotOptimize(tf->OpenTime(t));
    ReportAllocations(state, before);
}
BENCHMARK_CAPTURE(BM_OpenTime, M1, &Timeframes::M1);
BENCHMARK_CAPTURE(BM_OpenTime, M5, &Timeframes::M5);
BENCHMARK_CAPTURE(BM_OpenTime, H4, &Timeframes::H4);
BENCHMARK_CAPTURE(BM_OpenTime, D1, &Timeframes::D1);
BENCHMARK_CAPTURE(BM_OpenTime, W1, &Timeframes::W1);

}  // namespace
