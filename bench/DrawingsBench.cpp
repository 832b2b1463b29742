// Hit testing of chart drawings: the pointer question over a chart's whole drawing list, as a
// press or a context-menu request asks it.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "Core/Drawings/DrawingGeometry.h"
#include "Core/Drawings/DrawingKinds.h"
#include "tests/Support/TestBars.h"

namespace {

using namespace vc::core::drawings;
using vc::core::rendering::FootprintLayout;
using vc::core::rendering::OverlayProjection;

// Columns of 10 for indices 0 to 120 span 1200, short of the axis at 1322. With 0.25 ticks, a top
// of 20000 ticks is a price of 5000, and 800 / 4 = 200 rows reach down 50 points to about 4950.
FootprintLayout BenchLayout() {
    FootprintLayout layout;
    layout.StartIndex = 0;
    layout.EndIndex = 120;
    layout.ColumnPitch = 10;
    layout.BodyWidth = 6;
    layout.RowHeight = 4;
    layout.HighestTicks = 20000;
    layout.TickSize = 0.25;
    layout.AxisLeft = 1322;
    layout.Width = 1400;
    layout.PlotHeight = 800;
    return layout;
}

// 1,000 drawings of every kind spread over the visible window, none near the pointer.
DrawingList MixedDrawings(std::size_t count) {
    // The fixed seed repeats the same list on every run, so timings stay comparable.
    std::mt19937 random(7);
    // Times up to 120 * 60 = 7200 and prices from 4950 to 4990 match the bars and layout of the
    // benchmark; change them together.
    std::uniform_real_distribution<double> time(0, 120 * 60), price(4950, 4990);
    DrawingList list;
    for (std::size_t i = 0; i < count; ++i) {
        // The modulo cycles through the kinds, so their counts differ by at most one.
        const DrawingKind kind = AllDrawingKinds[i % AllDrawingKinds.size()];
        std::vector<DrawingPoint> points;
        for (int p = 0; p < DrawingKinds::PointsNeeded(kind); ++p) points.push_back({time(random), price(random)});
        Drawing d;
        d.Kind = kind;
        d.Points = MakePoints(DrawingKinds::Normalize(kind, std::move(points)));
        list.push_back(MakeDrawing(std::move(d)));
    }
    return list;
}

void DrawingHitTest(benchmark::State& state) {
    const auto candles = vc::test::FlatBars(120, 4970, 0, 60);
    const OverlayProjection projection(candles, BenchLayout(), 60);
    const DrawingList drawings = MixedDrawings(static_cast<std::size_t>(state.range(0)));
    long long hits = 0;
    // Read after the bars, projection and drawings exist, so their allocations stay out of
    // allocs_per_call.
    const long long before = vc::bench::allocations.load();
    for (auto _ : state) {
        const DrawingRef hit = DrawingGeometry::HitTest(drawings, 1322, 700, 790, projection);
        // Adds up over all iterations, so a pointer that touches a drawing reports the iteration
        // count rather than 1.
        hits += hit != nullptr;
        benchmark::DoNotOptimize(hit);
    }
    const long long allocated = vc::bench::allocations.load() - before;
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_call"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(DrawingHitTest)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
