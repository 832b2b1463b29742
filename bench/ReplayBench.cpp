// Tick tape benchmarks: a day of a million trades written to its tape and read back into columns.
// Backtest benchmarks: 250 trading days of 1,380 M1 candles (about 20,000 trades a day, on tapes
// written in the setup) backtested cold (candles, signals and simulation) and warm (only the
// strategy settings changed).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Common/ParallelFor.h"
#include "Core/Replay/ReplayEngine.h"
#include "Core/Replay/TickTape.h"
#include "Core/Replay/TickTapeWriter.h"

using namespace vc::core;

namespace {

constexpr double TickSize = 0.25;
constexpr std::chrono::year_month_day Day{std::chrono::year{2024}, std::chrono::June, std::chrono::day{11}};
constexpr double DayStart = 1718064000;  // 00:00 UTC of that day
constexpr int TradesPerDay = 1'000'000;

const std::vector<market::Tick>& TradingDay() {
    static const std::vector<market::Tick> ticks = [] {
        std::mt19937_64 rng(20240611);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<market::Tick> out;
        out.reserve(TradesPerDay);
        int priceTicks = 22000;
        for (int i = 0; i < TradesPerDay; ++i) {
            if (unit(rng) < 0.3) priceTicks += unit(rng) < 0.5 ? -1 : 1;
            out.push_back({DayStart + 86400.0 * i / TradesPerDay, priceTicks * TickSize, 1 + static_cast<double>(i % 5)});
        }
        return out;
    }();
    return ticks;
}

// A folder of its own under the temporary folder, removed at exit.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void BM_WriteDay(benchmark::State& state) {
    const auto& ticks = TradingDay();
    for (auto _ : state) benchmark::DoNotOptimize(replay::TickTapeWriter::Write(Folder(), "ES", Day, ticks, TickSize));
    state.SetItemsProcessed(state.iterations() * TradesPerDay);
}
BENCHMARK(BM_WriteDay)->Unit(benchmark::kMillisecond);

void BM_ReadDay(benchmark::State& state) {
    replay::TickTapeWriter::Write(Folder(), "ES", Day, TradingDay(), TickSize);
    const replay::TickTape tape(Folder(), "ES");
    for (auto _ : state) benchmark::DoNotOptimize(tape.Read(Day));
    state.SetItemsProcessed(state.iterations() * TradesPerDay);
}
BENCHMARK(BM_ReadDay)->Unit(benchmark::kMillisecond);

constexpr int BacktestDays = 250;
constexpr int CandlesPerDay = 1380;
constexpr int TradesPerBacktestDay = 20'000;

// The tapes of 250 weekdays from 2025-01-06: trades from 00:00 to 23:00 UTC, a random walk with
// trending stretches so that order blocks form.
const std::filesystem::path& BacktestFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path f = Folder() / "backtest";
        std::filesystem::create_directories(f);
        std::mt19937_64 rng(20250106);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<market::Tick> ticks;
        ticks.reserve(TradesPerBacktestDay);
        int priceTicks = 24000;
        double drift = 0;
        std::chrono::sys_days day{std::chrono::year{2025} / std::chrono::January / 6};
        for (int written = 0; written < BacktestDays; ++day) {
            const std::chrono::weekday weekday{day};
            if (weekday == std::chrono::Saturday || weekday == std::chrono::Sunday) continue;
            ticks.clear();
            const double start = static_cast<double>(day.time_since_epoch().count()) * 86400;
            for (int i = 0; i < TradesPerBacktestDay; ++i) {
                if (i % 300 == 0) drift = (unit(rng) - 0.5) * 0.5;
                if (unit(rng) < 0.45) priceTicks += unit(rng) < 0.5 + drift ? 1 : -1;
                ticks.push_back({start + CandlesPerDay * 60.0 * i / TradesPerBacktestDay, priceTicks * TickSize, 1});
            }
            replay::TickTapeWriter::Write(f, "MES", std::chrono::year_month_day{day}, ticks, TickSize);
            ++written;
        }
        return f;
    }();
    return folder;
}

replay::ReplaySettings BacktestSettings() {
    replay::ReplaySettings s;
    s.TickFolder = BacktestFolder().string();
    s.From = std::chrono::year{2025} / std::chrono::January / 1;
    s.To = std::chrono::year{2026} / std::chrono::December / 31;
    return s;
}

// The whole Run from the tapes: a new engine every time.
void Cold(benchmark::State& state, std::int32_t workers) {
    const replay::ReplaySettings settings = BacktestSettings();
    std::int64_t candles = 0;
    for (auto _ : state) {
        replay::ReplayEngine engine(workers);
        const replay::ReplayResult result = engine.Run(settings, {}, std::stop_token{});
        candles = result.Candles;
        benchmark::DoNotOptimize(result.Trades.data());
        state.counters["trades"] = static_cast<double>(result.Trades.size());
    }
    state.SetItemsProcessed(state.iterations() * candles);
    state.counters["candles"] = static_cast<double>(candles);
}

void BM_BacktestColdOneCore(benchmark::State& state) { Cold(state, 1); }
BENCHMARK(BM_BacktestColdOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BacktestColdDefaultWorkers(benchmark::State& state) { Cold(state, common::DefaultParallelWorkers()); }
BENCHMARK(BM_BacktestColdDefaultWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// A run after a first one with only the strategy settings changed: the cached candles and signals
// are reused and only the simulation runs.
void BM_BacktestWarm(benchmark::State& state) {
    replay::ReplaySettings settings = BacktestSettings();
    replay::ReplayEngine engine;
    (void)engine.Run(settings, {}, std::stop_token{});
    std::int64_t candles = 0;
    int n = 0;
    for (auto _ : state) {
        settings.Strategy.RiskReward = ++n % 2 == 0 ? 1.0 : 1.5;
        const replay::ReplayResult result = engine.Run(settings, {}, std::stop_token{});
        candles = result.Candles;
        benchmark::DoNotOptimize(result.Trades.data());
    }
    state.SetItemsProcessed(state.iterations() * candles);
}
BENCHMARK(BM_BacktestWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
