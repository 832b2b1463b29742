#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Market/Tick.h"
#include "Storage/TickRecorder.h"
#include "Storage/TickStore.h"
#include "Storage/UnwrittenTicks.h"
#include "Support/DiskRefusingWrites.h"
#include "Support/TempFolder.h"
#include "Support/TickSeries.h"

namespace unwritten_ticks_test {

namespace fs = std::filesystem;
using vc::core::market::Tick;
using vc::storage::TickRecorder;
using vc::storage::TickStore;
using vc::storage::UnwrittenTicks;

namespace {

std::vector<Tick> UnwrittenSeries(std::int64_t from, std::int64_t to) {
    std::vector<Tick> ticks;
    for (std::int64_t i = from; i < to; ++i) ticks.push_back(vc::test::SeriesTick(i));
    return ticks;
}

// Recorders that end while the disk takes no more bytes hand what they hold over, never drop it;
// an export is a database of the store's own table that holds every trade of every symbol, with
// its bid and ask as recorded, and nothing of it stays in memory or half-written on disk.
TEST(UnwrittenTicksTest, TradesARecorderCouldNotWriteAtItsEndAreKeptAndExportedWhole) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<TickStore>(folder / "ticks.sqlite");
    UnwrittenTicks& unwritten = UnwrittenTicks::Process();
    unwritten.Discard();  // what earlier tests of this process left
    {
        vc::test::DiskRefusingWrites full;
        TickRecorder es(store, "ES"), nq(store, "NQ");
        for (const Tick& t : UnwrittenSeries(0, 300)) es.Enqueue(t);
        for (const Tick& t : UnwrittenSeries(300, 320)) nq.Enqueue(t);
        std::thread ending([&] { nq.Dispose(); });
        es.Dispose();
        ending.join();
        EXPECT_EQ(unwritten.Kept(), 320u);
        EXPECT_EQ(unwritten.Count(), 320u);
        EXPECT_FALSE(unwritten.Reason().empty());
        EXPECT_THROW(unwritten.Export(folder.Path()), vc::core::common::Error);  // the full disk refuses it too
        EXPECT_EQ(unwritten.Kept(), 320u);
    }
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(UnwrittenTicks::ExportPrefix)) << entry.path();

    const fs::path file = unwritten.Export(folder.Path());
    EXPECT_EQ(file.parent_path(), folder.Path());
    EXPECT_EQ(unwritten.Count(), 0u);
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    TickStore exported(file);
    EXPECT_EQ(exported.Load("ES", 0, 1e12), UnwrittenSeries(0, 300));
    EXPECT_EQ(exported.Load("NQ", 0, 1e12), UnwrittenSeries(300, 320));
    EXPECT_TRUE(store->Load("ES", 0, 1e12).empty());
}

}  // namespace

}  // namespace unwritten_ticks_test
