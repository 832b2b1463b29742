// A live trade on its way into the tick store, on the feed's thread: one chart binding on the
// symbol, and two (two windows of one symbol, each trade coming through both). The figure is the
// feed thread's cost per trade (the writes run on the recorder's own thread), beside a recorder
// fed straight.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "App/Feeds/RecordingClaim.h"
#include "Storage/TickRecorder.h"
#include "Storage/TickStore.h"

namespace fs = std::filesystem;
using vc::app::feeds::RecordingClaim;
using vc::core::market::Tick;

namespace {

const fs::path& Folder() {
    static const fs::path* const folder = [] {
        std::string pattern = (fs::temp_directory_path() / "vc-recording-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(*folder, ignored);
        });
        return new fs::path(pattern);
    }();
    return *folder;
}

// A session's trades: several share each whole second, as the gateway's stamps do.
std::vector<Tick> Trades(std::size_t count) {
    std::vector<Tick> trades;
    trades.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        trades.push_back({1'718'064'000.0 + static_cast<double>(i / 8), 5000 + static_cast<double>(i % 40) * 0.25, 1,
                          std::nullopt, std::nullopt});
    return trades;
}

void BM_RecordingClaimEnqueue(benchmark::State& state) {
    const int bindings = static_cast<int>(state.range(0));
    auto store = std::make_shared<vc::storage::TickStore>(Folder() / ("claims" + std::to_string(bindings) + ".sqlite"));
    std::vector<std::shared_ptr<RecordingClaim>> claims;
    for (int i = 0; i < bindings; ++i) claims.push_back(RecordingClaim::Make(store, "ES"));
    const std::vector<Tick> trades = Trades(1 << 20);
    std::size_t at = 0;
    for (auto _ : state) {
        const Tick& trade = trades[at];
        for (const auto& claim : claims) claim->Enqueue(trade);
        if (++at == trades.size()) {
            state.PauseTiming();
            for (const auto& claim : claims) claim->Dispose();
            claims.clear();
            for (int i = 0; i < bindings; ++i) claims.push_back(RecordingClaim::Make(store, "ES"));
            at = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    for (const auto& claim : claims) claim->Dispose();
}
BENCHMARK(BM_RecordingClaimEnqueue)->Arg(1)->Arg(2)->Unit(benchmark::kNanosecond);

// The yardstick: the same trades straight into a recorder, with no claim between.
void BM_TickRecorderEnqueue(benchmark::State& state) {
    auto store = std::make_shared<vc::storage::TickStore>(Folder() / "recorder.sqlite");
    auto recorder = std::make_shared<vc::storage::TickRecorder>(store, "ES");
    recorder->StartWriting();
    const std::vector<Tick> trades = Trades(1 << 20);
    std::size_t at = 0;
    for (auto _ : state) {
        recorder->Enqueue(trades[at]);
        if (++at == trades.size()) at = 0;
    }
    state.SetItemsProcessed(state.iterations());
    recorder->Dispose();
}
BENCHMARK(BM_TickRecorderEnqueue)->Unit(benchmark::kNanosecond);

}  // namespace

// Linked with the application's code, which brings no benchmark main of its own.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
