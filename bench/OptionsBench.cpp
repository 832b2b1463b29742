// The strategy view's payoff work: an iron condor's summary, its curve and its profit at 200 prices
// of the underlying, as the option-chain window computes them on every rebuild.

#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "Core/Options/StrategyPayoff.h"

using namespace vc::core::options;

namespace {

// Values one fixed four-leg position in three ways on each pass: summary, curve, then profit at
// each price of a grid. Legs and grid are built once, outside the timing. The allocation counter
// is read only around the profit loop, so what the summary and curve allocate stays out of that
// figure.
constexpr int kPrices = 200;

StrategyLeg Leg(OptionRight right, double strike, int quantity, double price) {
    StrategyLeg leg;
    leg.Underlying = "SPX";
    leg.Expiry = "20251219";
    leg.TradingClass = "SPXW";
    leg.Multiplier = 100;
    leg.Right = right;
    leg.Strike = strike;
    leg.Quantity = quantity;
    leg.Price = price;
    return leg;
}

void PayoffCurve4Legs200Points(benchmark::State& state) {
    // Positive quantities are bought legs: 14.60 + 13.90 received less 8.10 + 7.40 paid leaves a
    // credit of 13.00 points.
    const std::vector<StrategyLeg> condor = {
        Leg(OptionRight::Put, 4900, 1, 8.10), Leg(OptionRight::Put, 4950, -1, 14.60),
        Leg(OptionRight::Call, 5050, -1, 13.90), Leg(OptionRight::Call, 5100, 1, 7.40)};
    std::vector<double> prices(kPrices);
    // Runs from 4800 to 5198, past the outer strikes on both sides.
    for (int i = 0; i < kPrices; ++i) prices[static_cast<size_t>(i)] = 4800 + i * 2.0;

    long long profitAllocations = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StrategyPayoff::Summary(condor));
        benchmark::DoNotOptimize(StrategyPayoff::Curve(condor, 5000));
        const long long before = vc::bench::allocations.load();
        for (double p : prices) benchmark::DoNotOptimize(StrategyPayoff::ProfitAt(condor, p));
        profitAllocations += vc::bench::allocations.load() - before;
    }
    // Items are prices, so the time per item also carries a 200th of one summary and one curve.
    state.SetItemsProcessed(state.iterations() * kPrices);
    state.counters["allocs/ProfitAt"] =
        static_cast<double>(profitAllocations) / static_cast<double>(state.iterations() * kPrices);
}
BENCHMARK(PayoffCurve4Legs200Points)->Unit(benchmark::kMicrosecond);

}  // namespace
