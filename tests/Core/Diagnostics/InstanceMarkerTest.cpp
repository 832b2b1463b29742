/*
 * Takes one marker file through its life: locked by another live process, taken over once that
 * process is killed, released, then taken again. A spawned shell plays the other process, so the
 * lock and the pid belong to someone else. The steps share one folder and each starts from the
 * file the last one left, so their order matters.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Core/Diagnostics/InstanceMarker.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

extern char** environ;

namespace vc::core::diagnostics::instance_marker_test {

namespace fs = std::filesystem;

// A shell that locks the marker file like the program does, writes its pid and waits.
pid_t StartHolder(const fs::path& file) {
    // Opening with >> leaves the file's text alone until flock succeeds; only then does > replace
    // it with the shell's pid. The last exec turns the same process into sleep, which keeps both
    // the pid and the lock on descriptor 9.
    const std::string script = "exec 9>>\"$1\"; flock -x 9; echo $$ > \"$1\"; exec sleep 30";
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                    const_cast<char*>("holder"), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return -1;
    // The pid is written after the lock is taken, so seeing it means the lock is held. Gives up
    // after 250 x 20 ms = 5 s.
    for (int i = 0; i < 250 && test::ReadAll(file) != std::to_string(pid) + "\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return pid;
}

TEST(InstanceMarkerTest, HeldByALiveProcessThenStaleWhenItDies) {
    test::TempFolder folder;
    const fs::path file = folder / "instance.lock";
    const pid_t holder = StartHolder(file);
    ASSERT_GT(holder, 0);

    const InstanceMarker::Outcome busy = InstanceMarker::Acquire(folder.Path());
    EXPECT_FALSE(busy.Taken);
    EXPECT_EQ(busy.OtherPid, holder);
    EXPECT_FALSE(InstanceMarker::Held());
    EXPECT_EQ(test::ReadAll(file), std::to_string(holder) + "\n");  // nothing touched

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // SIGKILL gave the holder no chance to clear its pid, so the file still names it although the
    // lock is gone.
    const InstanceMarker::Outcome taken = InstanceMarker::Acquire(folder.Path());
    EXPECT_TRUE(taken.Taken);
    EXPECT_EQ(taken.OtherPid, holder);
    EXPECT_TRUE(InstanceMarker::Held());
    EXPECT_EQ(test::ReadAll(file), std::to_string(::getpid()) + "\n");

    InstanceMarker::Release();
    InstanceMarker::Release();
    EXPECT_FALSE(InstanceMarker::Held());
    EXPECT_EQ(test::ReadAll(file), "");
    const InstanceMarker::Outcome again = InstanceMarker::Acquire(folder.Path());
    EXPECT_TRUE(again.Taken);
    EXPECT_EQ(again.OtherPid, std::nullopt);  // a normal end leaves no pid behind
    InstanceMarker::Release();
}

}  // namespace vc::core::diagnostics::instance_marker_test
