// The indicator catalogue's search: one keystroke filters the 32 cards (target: under 1 ms).

#include <vector>

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include "App/Indicators/CatalogFilter.h"
#include "App/Indicators/IndicatorCatalogDialog.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"

namespace {

using vc::app::indicators::CatalogFilter;
using vc::app::indicators::IndicatorCatalogDialog;

// Entries and filter are built before the timed loop, so an iteration measures one Apply call
// alone.
void CatalogFilterKeystroke(benchmark::State& state) {
    const auto entries = IndicatorCatalogDialog::EntriesFor(vc::core::indicators::ActiveIndicators::Defaults());
    const CatalogFilter filter(entries);
    // The texts typed one key at a time, accents and capitals included.
    const std::vector<QString> typed = {QStringLiteral("m"), QStringLiteral("me"), QStringLiteral("med"),
                                        QStringLiteral("medi"), QStringLiteral("media"), QStringLiteral("media m"),
                                        QStringLiteral("media mó"), QStringLiteral("media MÓVIL")};
    // Lives outside the loop, so its storage can be reused from one keystroke to the next.
    std::vector<bool> visible;
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps after the eight texts: iteration 7 applies the longest, iteration 8
        // starts again at "m". The reported time is thus an average over short and long texts.
        benchmark::DoNotOptimize(filter.Apply(typed[i++ % typed.size()], visible));
    }
    // One item per iteration, so the items per second are keystrokes per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["cards"] = static_cast<double>(entries.size());
}
BENCHMARK(CatalogFilterKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Takes the benchmark flags it recognises out of argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
