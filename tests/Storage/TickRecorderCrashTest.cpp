// A process recording ticks is killed in the middle: the file it leaves is sound and holds at least
// every tick the process had seen stored, as an unbroken prefix of what it recorded.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteStatement.h"
#include "Storage/TickStore.h"
#include "Support/TempFolder.h"
#include "Support/TickSeries.h"

extern char** environ;

namespace {

using vc::storage::SqliteDatabase;
using vc::storage::SqliteStatement;
using vc::storage::TickStore;

TEST(TickRecorderCrashTest, KilledRecorderLeavesASoundPrefixOfWhatItSawStored) {
    vc::test::TempFolder folder;
    const std::string path = (folder / "ticks.sqlite").string();

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = VC_TICK_RECORDER_CHILD;
    std::string symbol = "ES";
    std::vector<char*> argv{program.data(), const_cast<char*>(path.c_str()), symbol.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // Kill it after it has seen three flushes.
    FILE* lines = ::fdopen(out[0], "r");
    long long lastSeen = 0;
    int flushes = 0;
    char line[128];
    while (flushes < 3 && std::fgets(line, sizeof line, lines)) {
        long long count = 0;
        if (std::sscanf(line, "stored %lld", &count) == 1 && count > lastSeen) {
            lastSeen = count;
            ++flushes;
        }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(lines);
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
