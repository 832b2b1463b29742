// A process records one binding's trades while another binding of the symbol loads its recorded
// candles, and is killed during that load: the trades were written all along, and the file it
// leaves is sound and holds every trade the process had seen stored, as an unbroken prefix.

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

namespace recording_during_load_crash_test {

TEST(RecordingDuringLoadCrashTest, TradesAreWrittenWhileAnotherBindingLoadsAndAKillThenLosesNoneSeenStored) {
    vc::test::TempFolder folder;
    const std::string path = (folder / "ticks.sqlite").string();
    vc::test::SpawnedChild child({VC_RECORDING_DURING_LOAD_CHILD, path});
    ASSERT_TRUE(child.Started());

    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    ASSERT_EQ(line, "loading");
    // Three writes seen while the other binding's load lasts, then the kill.
    long long lastSeen = 0;
    int writes = 0;
    bool loaded = false;
    while (writes < 3 && child.ReadLine(line)) {
        long long count = 0;
        if (line == "loaded") loaded = true;
        if (std::sscanf(line.c_str(), "stored %lld", &count) == 1 && count > lastSeen) {
            lastSeen = count;
            ++writes;
        }
    }
    const int status = child.Kill();
    ASSERT_EQ(writes, 3) << "nothing was written while the other binding loaded";
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(WIFSIGNALED(status));

    {
        vc::storage::SqliteDatabase db(path, vc::storage::SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(15));
        vc::storage::SqliteStatement check(db, "PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(check.Text(0), "ok");
    }
    const auto stored = vc::storage::TickStore(path).Load("ES", 0, 1e12);
    ASSERT_GE(static_cast<long long>(stored.size()), lastSeen);
    for (std::size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ(stored[i], vc::test::SeriesTick(static_cast<std::int64_t>(i))) << "tick " << i;
}

}  // namespace recording_during_load_crash_test
