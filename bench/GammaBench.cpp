// Building a gamma snapshot from a 10,000-contract S&P 500 chain (spot 5000, expiries within 30
// days), as the gamma service does after every download and every settings change.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Gamma/GammaSnapshots.h"
#include "Core/Gamma/OptionChains.h"

using namespace vc::core::gamma;
namespace c = std::chrono;

namespace {

constexpr int kContracts = 10'000;

// Builds the chain from a fixed seed and the given time, so the expiries move with `now` while
// strikes and volatilities stay the same.
OptionChain SyntheticChain(c::sys_seconds now) {
    OptionChain chain;
    chain.Spot = 5000;
    chain.LoadedUtc = now;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> oi(1, 20000);
    const c::sys_days today = c::floor<c::days>(now);
    // 20 expiries × 250 strikes × call and put.
    for (int e = 0; e < 20 && static_cast<int>(chain.Contracts.size()) < kContracts; ++e) {
        // Integer division spaces the expiries one or two days apart: e = 0, 1, 2 give 1, 2, 4
        // days and e = 19 gives 29, so none falls on today.
        const c::year_month_day expiry{today + c::days{e * 3 / 2 + 1}};
        for (int k = 0; k < 250; ++k) {
            const double strike = 4375 + 5.0 * k;
            // Volatility is lowest at the spot and grows with distance: 0.12 at 5000, 0.17 at
            // 4375.
            const double iv = 0.12 + 0.0004 * std::abs(strike - 5000) / 5;
            chain.Contracts.push_back({e % 5 == 4 ? "SPX" : "SPXW", expiry, true, strike, oi(random), iv});
            chain.Contracts.push_back({e % 5 == 4 ? "SPX" : "SPXW", expiry, false, strike, oi(random), iv + 0.02});
        }
    }
    return chain;
}

void GammaLevels10kContracts(benchmark::State& state) {
    const c::sys_seconds now = OptionChains::EasternToUtc(c::local_days{c::year{2024} / 5 / 8} + c::hours{11});
    const OptionChain chain = SyntheticChain(now);
    const GammaLevelsSettings settings;
    for (auto _ : state) {
        // The chain is built before the loop, so the time covers building and destroying the
        // snapshot only.
        GammaSnapshot snapshot =
            GammaSnapshots::Build(UnderlyingIndex::Sp500(), chain, std::nullopt, settings, now, std::nullopt);
        benchmark::DoNotOptimize(snapshot.Levels.TotalGex);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(chain.Contracts.size()));
}
BENCHMARK(GammaLevels10kContracts)->Unit(benchmark::kMillisecond);

}  // namespace
