// A process recording ticks is killed in the middle: the file it leaves is sound and holds at least
// every tick the process had seen stored, as an unbroken prefix of what it recorded.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteStatement.h"
#include "Storage/TickStore.h"
#include "Support/SpawnedChild.h"
#include "Support/TempFolder.h"
#include "Support/TickSeries.h"

namespace {

using vc::storage::SqliteDatabase;
using vc::storage::SqliteStatement;
using vc::storage::TickStore;

TEST(TickRecorderCrashTest, KilledRecorderLeavesASoundPrefixOfWhatItSawStored) {
    vc::test::TempFolder folder;
    const std::string path = (folder / "ticks.sqlite").string();
    vc::test::SpawnedChild child({VC_TICK_RECORDER_CHILD, path, "ES"});
    ASSERT_TRUE(child.Started());

    // Kill it after it has seen three flushes.
    long long lastSeen = 0;
    int flushes = 0;
    std::string line;
    while (flushes < 3 && child.ReadLine(line)) {
        long long count = 0;
        if (std::sscanf(line.c_str(), "stored %lld", &count) == 1 && count > lastSeen) {
            lastSeen = count;
            ++flushes;
        }
    }
    const int status = child.Kill();
    ASSERT_EQ(flushes, 3) << "the recording process ended early";
    EXPECT_TRUE(WIFSIGNALED(status));

    {
        SqliteDatabase db(path, SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(15));
        SqliteStatement check(db, "PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(check.Text(0), "ok");
    }
    const auto stored = TickStore(path).Load("ES", 0, 1e12);
    ASSERT_GE(static_cast<long long>(stored.size()), lastSeen);
    for (std::size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ(stored[i], vc::test::SeriesTick(static_cast<std::int64_t>(i))) << "tick " << i;
}

}  // namespace
