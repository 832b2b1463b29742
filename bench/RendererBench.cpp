// Chart frame benchmarks: one full 1400 × 800 frame of an ES M5 footprint chart, cold (no cached
// columns) and warm (closed columns cached), at the zoom that fits 120 columns and at the zooms
// that show cell numbers.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <random>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "AllocationCounter.h"

#include "App/Chart/FootprintRenderer.h"
#include "Core/Drawings/DrawingKinds.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Rendering/ChartGeometry.h"
#include "Core/Rendering/Crosshair.h"
#include "tests/Support/TickWalk.h"

using namespace vc;
using core::rendering::ChartGeometry;
using core::rendering::ChartView;
using vc::bench::allocations;

namespace {

constexpr int Width = 1400;
constexpr int Height = 800;

struct Chart {
    core::market::Instrument instrument = core::market::Instruments::Get("ES");
    // 130 five-minute candles of 900 trades: about 40 levels each.
    core::market::CandleList candles =
        test::WalkCandles(instrument.TickSize, instrument.SimulatedStartPrice, core::market::Timeframes::M5, 130, 900,
                          1765900800, 7);
    core::analysis::HudSnapshot hud;
    core::chart::ChartSnapshot Snapshot() const {
        core::chart::ChartSnapshot snapshot = core::chart::ChartSnapshot::EmptyFor(instrument, core::market::Timeframes::M5);
        snapshot.Candles = candles;
        snapshot.Hud = hud;
        return snapshot;
    }
};

const Chart& TheChart() {
    static const Chart chart;
    return chart;
}

// zoom 0: the zoom at which 120 columns fill the width. Auto-fit off keeps rows 15 px × zoom high.
// At that zoom a column is 11 px wide and has no room for cells; forceCells narrows the candle body
// to 2 px and turns numbers on, so that every one of the 120 columns paints all its levels (shade,
// bid, ask and delta texts): the most a frame of 120 columns can cost.
void Frame(benchmark::State& state, double zoom, bool autoFit, bool cold, bool forceCells = false) {
    const Chart& chart = TheChart();
    ChartView view;
    view.Zoom = zoom > 0 ? zoom : ChartGeometry::ZoomToFit(120, Width);
    view.AutoFit = autoFit;
    std::optional<double> followed;
    auto layout = ChartGeometry::Compute(chart.candles, chart.instrument.TickSize, Width, Height, view, followed);
    if (!layout) {
        state.SkipWithError("no layout");
        return;
    }
    if (forceCells) {
        layout->BodyWidth = 2;
        layout->ShowNumbers = true;
        layout->ShowFootprint = true;
    }
    const auto crosshair = core::rendering::Crosshair::At(*layout, 0.6 * layout->AxisLeft, 0.4 * layout->PlotHeight);
    const core::chart::ChartSnapshot snapshot = chart.Snapshot();
    app::chart::FootprintRenderer renderer;
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        QPainter painter(&image);
        renderer.Render(painter, snapshot, *layout, crosshair);
    };
    paint();  // fonts and glyphs prepared
    long long allocated = 0;
    for (auto _ : state) {
        if (cold) renderer.ClearCache();
        const long long before = allocations.load(std::memory_order_relaxed);
        paint();
        allocated += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(image.constBits());
    }
    long long levels = 0;
    for (int i = layout->StartIndex; i < layout->EndIndex; ++i) levels += chart.candles[i].LevelCount();
    state.counters["columns"] = layout->VisibleCount();
    state.counters["levels_per_column"] = static_cast<double>(levels) / layout->VisibleCount();
    state.counters["rows"] = layout->HighestTicks - layout->LowestTicks + 1;
    state.counters["allocs_per_frame"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
}

// A warm frame at the 120-column fit with 200 drawings of every kind spread over the visible
// candles and prices (none selected). Moving: the prices scroll a row up and back on alternate
// frames, so the drawings are painted afresh every frame (the closed columns stay cached).
void FrameDrawings200(benchmark::State& state, bool moving) {
    using namespace core::drawings;
    const Chart& chart = TheChart();
    ChartView view;
    view.Zoom = ChartGeometry::ZoomToFit(120, Width);
    view.AutoFit = true;
    std::optional<double> followed;
    const auto layout = ChartGeometry::Compute(chart.candles, chart.instrument.TickSize, Width, Height, view, followed);
    if (!layout) {
        state.SkipWithError("no layout");
        return;
    }
    core::rendering::FootprintLayout scrolled = *layout;
    ++scrolled.HighestTicks;
    ++scrolled.LowestTicks;
    const core::chart::ChartSnapshot snapshot = chart.Snapshot();
    std::mt19937 random(11);
    std::uniform_int_distribution<int> candle(layout->StartIndex, layout->EndIndex - 1);
    std::uniform_int_distribution<int> ticks(layout->LowestTicks, layout->HighestTicks);
    DrawingList list;
    for (int i = 0; i < 200; ++i) {
        const DrawingKind kind = AllDrawingKinds[i % AllDrawingKinds.size()];
        std::vector<DrawingPoint> points;
        for (int p = 0; p < DrawingKinds::PointsNeeded(kind); ++p)
            points.push_back({chart.candles[candle(random)].OpenTime(), ticks(random) * chart.instrument.TickSize});
        Drawing d;
        d.Kind = kind;
        d.Points = MakePoints(DrawingKinds::Normalize(kind, std::move(points)));
        d.Style = *DrawingKinds::StyleForNew(kind, DrawingStyle{});
        d.Text = d.SupportsText() && i % 3 == 0 ? "nivel" : "";
        list.push_back(MakeDrawing(std::move(d)));
    }
    app::chart::FrameOverlays overlays;
    overlays.Drawings = DrawingsOverlay{std::make_shared<const DrawingList>(std::move(list)), nullptr, std::nullopt,
                                        std::nullopt};
    app::chart::FootprintRenderer renderer;
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    bool odd = false;
    const auto paint = [&] {
        QPainter painter(&image);
        renderer.Render(painter, snapshot, moving && odd ? scrolled : *layout, std::nullopt, overlays);
        odd = !odd;
    };
    paint();  // closed columns cached, fonts prepared
    paint();
    long long allocated = 0;
    for (auto _ : state) {
        const long long before = allocations.load(std::memory_order_relaxed);
        paint();
        allocated += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
}

void FrameDrawings200Warm(benchmark::State& state) { FrameDrawings200(state, false); }
void FrameDrawings200Moving(benchmark::State& state) { FrameDrawings200(state, true); }

}  // namespace

BENCHMARK(FrameDrawings200Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameDrawings200Moving)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, Fit120Cold, 0.0, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, Fit120Warm, 0.0, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, Cells120Cold, 0.0, false, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, Cells120Warm, 0.0, false, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, Numbers05Cold, 0.5, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, Numbers05Warm, 0.5, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, Numbers12Cold, 1.2, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, Numbers12Warm, 1.2, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, Bars03AutoFitCold, 0.3, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, Bars03AutoFitWarm, 0.3, true, false)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
