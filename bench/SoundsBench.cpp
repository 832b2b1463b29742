// Built-in sounds: rendering a whole WAV file from its notes, per sound (items are samples). The
// first play of a sound renders it on the UI thread, so the longest ("Campana", 0.9 s, four
// partials) sets the pause.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Core/Sounds/BuiltInSounds.h"

using vc::core::sounds::BuiltInSounds;

namespace {

void BM_RenderWav(benchmark::State& state) {
    const auto& sound = BuiltInSounds::Catalog()[static_cast<std::size_t>(state.range(0))];
    std::size_t samples = 0;
    for (const auto& note : sound.Notes) samples += BuiltInSounds::SampleCount(note);
    for (auto _ : state) {
        auto wav = BuiltInSounds::RenderWav(sound.Name);
        benchmark::DoNotOptimize(wav.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(samples * state.iterations()));
    state.SetLabel(std::string(sound.Name));
}
BENCHMARK(BM_RenderWav)->DenseRange(0, static_cast<int>(BuiltInSounds::Catalog().size()) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
