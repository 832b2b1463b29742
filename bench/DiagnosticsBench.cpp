// The render-load counters sit on the path of every frame and repaint request.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "Core/Diagnostics/RenderLoad.h"

namespace {

using vc::core::diagnostics::RenderLoad;

// One frame of one of six charts: the lock, a few additions, no allocation once the charts are known.
void BM_RenderLoadRecord(benchmark::State& state) {
    std::int64_t chart = 0;
    for (auto _ : state) {
        RenderLoad::Record(4'000'000, 1000 + chart);
        chart = chart == 5 ? 0 : chart + 1;
    }
    state.SetItemsProcessed(state.iterations());
    RenderLoad::TakeReport();
}
BENCHMARK(BM_RenderLoadRecord);

void BM_RenderLoadCountRepaintRequest(benchmark::State& state) {
    int origin = 0;
    for (auto _ : state) {
        RenderLoad::CountRepaintRequest(100 + origin, 1000 + origin);
        origin = origin == 9 ? 0 : origin + 1;
    }
    state.SetItemsProcessed(state.iterations());
    RenderLoad::TakeReport();
}
BENCHMARK(BM_RenderLoadCountRepaintRequest);

}  // namespace
