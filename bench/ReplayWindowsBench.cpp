// Replay on a chart and the backtest window: a tape day of a million trades played at "Máxima"
// through the replay driver into a chart engine up to its last snapshot, and the painting of the
// backtest's equity curve.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "App/Feeds/ReplayFeedDriver.h"
#include "App/Replay/EquityCurve.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Replay/TickTapeWriter.h"

namespace {

using namespace std::chrono;
using vc::app::feeds::ReplayFeedDriver;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframes;

constexpr int DayTrades = 1'000'000;
constexpr year_month_day TapeDay{year{2025}, January, day{15}};

const std::filesystem::path& TapeFolder() {
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "vc-bench-replay-day";
        std::filesystem::create_directories(path);
        // A walking price, 11 trades a second for most of a day.
        std::vector<Tick> ticks;
        ticks.reserve(DayTrades);
        const double start = static_cast<double>(sys_days(TapeDay).time_since_epoch() / seconds(1));
        std::uint32_t seed = 7;
        double price = 6000;
        for (int i = 0; i < DayTrades; ++i) {
            seed = seed * 1664525u + 1013904223u;
            price += ((seed >> 16) % 3 == 0 ? 0.25 : (seed >> 16) % 3 == 1 ? -0.25 : 0);
            ticks.push_back({start + i * 0.085, price, static_cast<double>(1 + (seed >> 20) % 4)});
        }
        vc::core::replay::TickTapeWriter::Write(path, "MES", TapeDay, ticks, 0.25);
        return path;
    }();
    return folder;
}

// Start at the day's first trade, play at "Máxima" step after step until the tape ends, then wait
// for the engine's snapshot of everything played.
void BM_ReplayDayMaximumSpeed(benchmark::State& state) {
    const auto from = time_point_cast<milliseconds>(sys_days(TapeDay));
    for (auto _ : state) {
        state.PauseTiming();
        vc::core::chart::ChartEngine engine(Instruments::Get("MES"), Timeframes::M1);
        ReplayFeedDriver driver(engine, vc::core::replay::TickTape(TapeFolder(), "MES"), Instruments::Get("MES"));
        driver.Start(Timeframes::M1, from);
        driver.Pause();
        driver.SetSpeed(std::numeric_limits<double>::infinity());
        engine.FlushAsync().get();
        state.ResumeTiming();

        driver.Play();
        while (!driver.Ended()) driver.StepBy(ReplayFeedDriver::StepPeriod);
        const auto snapshot = engine.FlushAsync().get();
        benchmark::DoNotOptimize(snapshot.get());

        state.PauseTiming();
        driver.Stop();
        engine.Dispose();
        state.ResumeTiming();
    }
    state.counters["trades/s"] =
        benchmark::Counter(static_cast<double>(DayTrades) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayDayMaximumSpeed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// 10,000 points at 1000 × 190: the path is built when the points change, as after a run.
void BM_EquityCurvePaint(benchmark::State& state) {
    std::vector<vc::core::replay::EquityPoint> points;
    double net = 0;
    std::uint32_t seed = 3;
    for (int i = 0; i < 10'000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        net += static_cast<double>((seed >> 16) % 200) - 95;
        points.push_back({system_clock::time_point{}, net});
    }
    vc::app::replay::EquityCurve curve;
    QImage image(1000, vc::app::replay::EquityCurve::Height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        curve.SetPoints(points);
        QPainter painter(&image);
        curve.Render(painter, image.width(), image.height());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_EquityCurvePaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
