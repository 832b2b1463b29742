// A process bringing an export into the tick store is killed in the middle: the store it leaves is
// sound and holds whole batches of the import, and an import again brings in the rest, each trade
// once.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Core/Market/Tick.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteStatement.h"
#include "Storage/TickStore.h"
#include "Storage/UnwrittenTicks.h"
#include "Support/SpawnedChild.h"
#include "Support/TempFolder.h"

namespace tick_import_crash_test {

using vc::core::market::Tick;
using vc::storage::TickStore;

namespace {

TEST(TickImportCrashTest, AnImportKilledMidwayLeavesWholeBatchesAndAnImportAgainAddsTheRestOnce) {
    vc::test::TempFolder folder;
    // Pairs of equal trades (whole-second stamps), one pair split by every batch's end.
    std::vector<Tick> rows;
    for (std::size_t i = 0; i < 5 * TickStore::ImportBatchRows; ++i) {
        const std::size_t second = (i + 1) / 2;
        rows.push_back({1'700'000'000 + static_cast<double>(second), 5000 + 0.25 * static_cast<double>(second % 8), 1});
    }
    vc::storage::UnwrittenTicks::Process().Discard();
    vc::storage::UnwrittenTicks::Process().Keep(nullptr, "ES", rows, nullptr);
    const std::filesystem::path file = vc::storage::UnwrittenTicks::Process().Export(folder.Path());
    const std::string path = (folder / "ticks.sqlite").string();
    {
        vc::test::SpawnedChild child({VC_TICK_IMPORT_CHILD, file.string(), path});
        ASSERT_TRUE(child.Started());
        int written = 0;
        std::string line;
        while (written < 2 && child.ReadLine(line)) written += line.starts_with("written ");
        child.Kill();
        ASSERT_EQ(written, 2) << "the import ended early: " << line;
    }
    {
        vc::storage::SqliteDatabase db(path, vc::storage::SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(15));
        vc::storage::SqliteStatement check(db, "PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(check.Text(0), "ok");
    }
    TickStore store(path);
    const std::size_t kept = store.Load("ES", 0, 1e12).size();
    EXPECT_GE(kept, 2 * TickStore::ImportBatchRows);
    EXPECT_EQ(kept % TickStore::ImportBatchRows, 0u) << kept;
    EXPECT_EQ(store.Import(file).Added, rows.size() - kept);
    EXPECT_EQ(store.Load("ES", 0, 1e12), rows);
}

}  // namespace

}  // namespace tick_import_crash_test
