// Tick tape benchmarks: a day of a million trades written to its tape and read back into columns.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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

}  // namespace
