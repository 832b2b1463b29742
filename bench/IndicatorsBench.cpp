// Indicators: the moving averages over a chart's candles (closed part and the live part that runs
// on every publish), and an active-indicator set written and read back.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Indicators/Averages/EmaIndicator.h"
#include "Core/Indicators/Averages/SmaIndicator.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;

namespace {

std::vector<FootprintCandle> Chart(size_t count) {
    std::vector<FootprintCandle> candles;
    double price = 5000;
    for (size_t i = 0; i < count; ++i) {
        price += 0.25 * std::round(4 * std::sin(0.37 * static_cast<double>(i)));
        candles.emplace_back(60.0 * static_cast<double>(i), price, price + 1, price - 1, price, 0.25);
    }
    return candles;
}

MovingAverageSettings Period(int period) {
    MovingAverageSettings s;
    s.Period = period;
    return s;
}

template <class TIndicator, bool Live>
void BM_MovingAverage(benchmark::State& state) {
    const std::vector<FootprintCandle> candles = Chart(static_cast<size_t>(state.range(0)));
    const IndicatorInput input(candles, vc::core::market::Instruments::Get("MES"), vc::core::market::Timeframes::M1);
    const TIndicator indicator;
    const MovingAverageSettings settings = Period(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Overlay overlay = Live ? indicator.ComputeLive(input, settings) : indicator.ComputeClosed(input, settings);
        benchmark::DoNotOptimize(overlay);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MovingAverage<SmaIndicator, false>)->Args({5000, 21})->Args({5000, 200})->Args({5000, 1000});
BENCHMARK(BM_MovingAverage<SmaIndicator, true>)->Args({5000, 21})->Args({5000, 1000});
BENCHMARK(BM_MovingAverage<EmaIndicator, true>)->Args({5000, 200});

void BM_ActiveIndicatorsToJson(benchmark::State& state) {
    const ActiveIndicators set = ActiveIndicators::Defaults().Add("sma").Add("crt");
    for (auto _ : state) {
        std::string text = set.ToJson();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ActiveIndicatorsToJson);

void BM_ActiveIndicatorsFromJson(benchmark::State& state) {
    const std::string text = ActiveIndicators::Defaults().Add("sma").Add("crt").ToJson();
    for (auto _ : state) {
        ActiveIndicators set = ActiveIndicators::FromJson(text);
        benchmark::DoNotOptimize(set);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ActiveIndicatorsFromJson);

}  // namespace
