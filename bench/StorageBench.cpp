// Store benchmarks on real SQLite files in a temporary folder, the data written before the timed
// loops: saving recorded trades in the recorder's batches of 5,000, reading one day of a million
// trades back, opening a month of ES (about 21 million trades) as M5 footprint candles through
// the footprint-candle cache, filled and cold, and bringing an export of 1 and 6 million trades into
// an empty store, with the resident memory's peak during the import (peak_MB, from the kernel's
// high-water mark, reset before it; rss_MB: before it). The reads run on several threads: their CPU
// column is the whole process's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Storage/FootprintCandleLoader.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/TickStore.h"

using vc::core::market::Tick;
using vc::storage::FootprintCandleLoader;
using vc::storage::TickStore;
namespace fs = std::filesystem;

namespace {

constexpr double TickSize = 0.25;
constexpr double MonthStart = 1717977600;  // 2024-06-10 00:00 UTC, a Monday
constexpr double Day = 86400;
constexpr int DayTrades = 1'000'000;
constexpr int MonthDays = 30;
constexpr std::int64_t MonthTrades = 21'000'000;
constexpr std::size_t Batch = 5000;

// Trades spread evenly from `start`, the price walking by single ticks, sizes mostly small.
std::vector<Tick> Walk(std::int64_t count, double start, double seconds, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<Tick> ticks;
    ticks.reserve(static_cast<std::size_t>(count));
    int priceTicks = 21000;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint64_t r = rng();
        if (r % 10 < 3) priceTicks += (r >> 8) % 2 ? 1 : -1;
        const double price = priceTicks * TickSize;
        Tick t{start + seconds * static_cast<double>(i) / static_cast<double>(count), price,
               static_cast<double>(1 + (r >> 16) % 4 + ((r >> 24) % 50 == 0 ? 25 : 0))};
        if ((r >> 32) % 8 != 0) {
            t.Bid = (r >> 40) % 2 ? price : price - TickSize;
            t.Ask = *t.Bid + TickSize;
        }
        ticks.push_back(t);
    }
    return ticks;
}

// A folder of its own under the temporary folder, removed at exit (the path is never destroyed, so
// the exit handler can still read it).
const fs::path& Folder() {
    static const fs::path* const folder = [] {
        std::string pattern = (fs::temp_directory_path() / "vc-storage-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return new fs::path(pattern);
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(*folder, ignored);
        });
        return true;
    }();
    (void)cleanup;
    return *folder;
}

void SaveInBatches(TickStore& store, const char* symbol, const std::vector<Tick>& ticks) {
    for (std::size_t at = 0; at < ticks.size(); at += Batch)
        store.Save(symbol, std::span<const Tick>(ticks).subspan(at, std::min(Batch, ticks.size() - at)));
}

void BM_TickStoreSave(benchmark::State& state) {
    const fs::path path = Folder() / "save.sqlite";
    fs::remove(path);
    TickStore store(path);
    const std::vector<Tick> ticks = Walk(200 * Batch, MonthStart, Day, 1);
    std::size_t at = 0;
    for (auto _ : state) {
        if (at == ticks.size()) at = 0;  // the same trades again, under new sequence numbers
        store.Save("ES", std::span<const Tick>(ticks).subspan(at, Batch));
        at += Batch;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Batch));
}
BENCHMARK(BM_TickStoreSave)->Unit(benchmark::kMillisecond)->UseRealTime();

TickStore& DayStore() {
    static TickStore store = [] {
        TickStore s(Folder() / "day.sqlite");
        SaveInBatches(s, "ES", Walk(DayTrades, MonthStart, Day, 2));
        return TickStore(Folder() / "day.sqlite");
    }();
    return store;
}

void BM_TickStoreLoad(benchmark::State& state) {
    TickStore& store = DayStore();
    std::size_t loaded = 0;
    for (auto _ : state) {
        const std::vector<Tick> ticks = store.Load("ES", MonthStart, MonthStart + Day);
        loaded = ticks.size();
        benchmark::DoNotOptimize(ticks.data());
    }
    if (loaded != DayTrades) state.SkipWithError("the day did not come back whole");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(loaded));
}
BENCHMARK(BM_TickStoreLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

const fs::path& MonthPath() {
    static const fs::path path = [] {
        const fs::path p = Folder() / "month.sqlite";
        TickStore store(p);
        // Written a day at a time, so the walk is never held whole.
        for (int d = 0; d < MonthDays; ++d)
            SaveInBatches(store, "ES",
                          Walk(MonthTrades / MonthDays, MonthStart + d * Day, Day, 100 + static_cast<std::uint64_t>(d)));
        return p;
    }();
    return path;
}

void LoadMonth(benchmark::State& state, TickStore& store) {
    const auto es = vc::core::market::Instruments::Get("ES");
    const auto candles = FootprintCandleLoader::Load(store, es, vc::core::market::Timeframes::M5, MonthStart,
                                                     MonthStart + MonthDays * Day);
    if (candles.size() != static_cast<std::size_t>(MonthDays * Day / 300)) state.SkipWithError("candles missing");
    benchmark::DoNotOptimize(candles.data());
}

// The cache filled by an earlier open: the closed candles are read from it, the last one rebuilt.
void BM_FootprintCandleLoaderMonth(benchmark::State& state) {
    TickStore store(MonthPath());
    LoadMonth(state, store);  // fills the cache
    for (auto _ : state) LoadMonth(state, store);
    state.SetItemsProcessed(state.iterations() * MonthTrades);
}
BENCHMARK(BM_FootprintCandleLoaderMonth)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Every trade read and aggregated, the closed candles written to a new cache.
void BM_FootprintCandleLoaderMonthCold(benchmark::State& state) {
    const fs::path cache = MonthPath().parent_path() / "footprint-cache.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(cache);
        auto store = std::make_unique<TickStore>(MonthPath());
        state.ResumeTiming();
        LoadMonth(state, *store);
    }
    state.SetItemsProcessed(state.iterations() * MonthTrades);
}
BENCHMARK(BM_FootprintCandleLoaderMonthCold)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

// A line "<key>: <n> kB" of /proc/self/status, in MB.
double StatusMegabytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::char_traits<char>::length(key) + 1, nullptr) / 1024;
    return 0;
}

// An export of `count` trades as the program writes one (UnwrittenTicks), made a day at a time.
const fs::path& ExportOf(std::int64_t count) {
    static std::map<std::int64_t, fs::path> made;
    fs::path& path = made[count];
    if (!path.empty()) return path;
    path = Folder() / ("export-" + std::to_string(count) + ".sqlite");
    {
        TickStore store(path);
        const std::int64_t days = (count + DayTrades - 1) / DayTrades;
        for (std::int64_t d = 0; d < days; ++d)
            SaveInBatches(store, "ES", Walk(std::min<std::int64_t>(DayTrades, count - d * DayTrades), MonthStart + d * Day,
                                            Day, 200 + static_cast<std::uint64_t>(d)));
    }
    vc::storage::SqliteDatabase db(path, vc::storage::SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(15));
    db.Exec("PRAGMA journal_mode=DELETE");
    const std::string checked(TickStore::CheckedTable);
    db.Exec("CREATE TABLE " + checked + " (rows INTEGER NOT NULL)");
    db.Exec("INSERT INTO " + checked + " (rows) VALUES (" + std::to_string(count) + ")");
    return path;
}

void BM_TickStoreImport(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    const fs::path& file = ExportOf(count);
    const fs::path target = Folder() / "import.sqlite";
    double peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(target.string() + suffix);
        auto store = std::make_unique<TickStore>(target);
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from what is resident now
        before = StatusMegabytes("VmRSS:");
        state.ResumeTiming();
        const TickStore::Imported imported = store->Import(file);
        state.PauseTiming();
        peak = StatusMegabytes("VmHWM:");
        if (imported.Added != static_cast<std::size_t>(count)) state.SkipWithError("not every trade went in");
        store.reset();
        state.ResumeTiming();
    }
    state.counters["rss_MB"] = before;
    state.counters["peak_MB"] = peak;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TickStoreImport)->Arg(1'000'000)->Arg(6'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
