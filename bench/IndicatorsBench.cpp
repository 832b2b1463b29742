// Indicators: the moving averages over a chart's candles (closed part and the live part that runs
// on every publish), named sets of catalogue indicators at their defaults over 2,000 M5 candles
// built from simulated ticks, and an active-indicator set written and read back.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/Indicators/Averages/EmaIndicator.h"
#include "Core/Indicators/Averages/SmaIndicator.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Structure/SmcEngine.h"
#include "Core/Market/FootprintAggregator.h"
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

// The catalogue keys of each named set; "defaults" is the main chart's default set (read when the
// benchmark runs: the catalogue is not ready while benchmarks are registered).
const char* const SetNames[] = {"structure", "orderflow", "classic", "defaults"};

std::vector<std::string> KeysOf(const std::string& name) {
    if (name == "structure")
        return {"smc", "swing_ob", "strong_ob", "fvg", "ifvg", "key_candle", "bos", "elliott", "range_detector"};
    if (name == "orderflow")
        return {"vwap", "big_trades", "absorption", "delta_divergence", "ease", "stacked", "trapped_traders", "valhalla"};
    if (name == "classic") return {"rsi", "stochastic", "stoch_rsi", "macd", "adr", "atr_stop", "bollinger", "psar"};
    std::vector<std::string> defaults;
    const ActiveIndicators set = ActiveIndicators::Defaults();
    for (const ActiveIndicator& item : set.Items()) defaults.push_back(item.Key);
    return defaults;
}

// 2,000 ES M5 candles from seeded simulated trades; the last one is the forming candle.
const std::vector<FootprintCandle>& SimulatedM5() {
    static const std::vector<FootprintCandle> candles = [] {
        using namespace vc::core::market;
        const Instrument& es = Instruments::Get("ES");
        vc::core::chart::SimulatedTickSource source(es, 7);
        FootprintAggregator aggregator(es.TickSize, Timeframes::M5);
        const double end = 1718409600;  // a Saturday 00:00 UTC: the candles run through the week before
        for (const Tick& tick : source.InitialTicks(Timeframes::M5, 2000, end, 450)) aggregator.AddTick(tick);
        return aggregator.Candles();
    }();
    return candles;
}

struct SetMember {
    const vc::core::indicators::Indicator* Computer;
    IndicatorSettings Settings;
};

std::vector<SetMember> Members(const std::string& set) {
    std::vector<SetMember> members;
    for (const std::string& key : KeysOf(set)) {
        const Indicator& indicator = IndicatorCatalog::All()->At(key);
        members.push_back({&indicator, indicator.DefaultSettings()});
    }
    return members;
}

// The closed parts of a set, as the engine computes them when a candle closes.
void BM_IndicatorSetClosed(benchmark::State& state, const std::string& set) {
    const std::vector<FootprintCandle>& candles = SimulatedM5();
    const IndicatorInput input(candles, vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5);
    const std::vector<SetMember> members = Members(set);
    for (auto _ : state) {
        for (const SetMember& m : members) {
            Overlay overlay = m.Computer->ComputeClosed(input, m.Settings);
            benchmark::DoNotOptimize(overlay);
        }
    }
    state.counters["candles"] = static_cast<double>(candles.size());
}

// The live parts of a set: what one publish computes; items are publishes.
void BM_IndicatorSetLive(benchmark::State& state, const std::string& set) {
    const std::vector<FootprintCandle>& candles = SimulatedM5();
    const IndicatorInput input(candles, vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5);
    std::vector<SetMember> members = Members(set);
    std::erase_if(members, [](const SetMember& m) { return !m.Computer->HasLivePart(); });
    for (auto _ : state) {
        for (const SetMember& m : members) {
            Overlay overlay = m.Computer->ComputeLive(input, m.Settings);
            benchmark::DoNotOptimize(overlay);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

[[maybe_unused]] const bool registered = [] {
    for (const char* name : SetNames) {
        const std::string set = name;
        benchmark::RegisterBenchmark(("BM_IndicatorSetClosed/" + set).c_str(), BM_IndicatorSetClosed, set)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_IndicatorSetLive/" + set).c_str(), BM_IndicatorSetLive, set)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

// The smart-money structure engine fed a random walk of M5 bars, 288 to a trading day; items are bars.
// The allocator keeps the memory that one engine frees for the next, so that the figure is the
// engine's work and not the first touch of fresh pages, which on a virtual machine costs more than
// the engine itself once its lists pass the allocator's mapping threshold.
void BM_SmcEngine(benchmark::State& state) {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<SmcBar> bars;
    bars.reserve(count);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> step(-6, 6), wick(0, 4);
    double close = 5000;
    const std::chrono::sys_days first{std::chrono::year{2024} / 1 / 2};
    for (std::size_t i = 0; i < count; ++i) {
        const double open = close;
        close = open + 0.25 * step(random);
        const double high = std::max(open, close) + 0.25 * wick(random);
        const double low = std::min(open, close) - 0.25 * wick(random);
        const std::chrono::year_month_day date{first + std::chrono::days{static_cast<int>(i / 288)}};
        bars.push_back(SmcBar{300.0 * static_cast<double>(i), open, high, low, close, date});
    }
    for (auto _ : state) {
        SmcEngine engine;
        for (const SmcBar& bar : bars) engine.Process(bar);
        benchmark::DoNotOptimize(engine.StructureBreaks().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    mallopt(M_MMAP_THRESHOLD, 128 << 10);  // glibc's initial values
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
}
BENCHMARK(BM_SmcEngine)->Arg(2000)->Arg(20000);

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
