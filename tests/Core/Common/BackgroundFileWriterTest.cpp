// A write that never returns: a pipe nobody reads in the place of the temporary file, as a stalled
// network or USB folder behaves.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Common/BackgroundFileWriter.h"
#include "Support/Eventually.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

namespace {

using vc::core::common::AtomicWriteOptions;
using vc::core::common::BackgroundFileWriter;
using vc::core::common::TempNaming;
namespace fs = std::filesystem;

struct StalledFile {
    explicit StalledFile(const fs::path& target) : Target(target) {
        vc::test::WriteAll(target, "antes");
        EXPECT_EQ(::mkfifo((target.string() + ".tmp").c_str(), 0600), 0);
    }
    fs::path Target;
};

// Told once while it runs; a bounded wait gives up and, once it has, never waits for it again;
// the destructor waits at most its bound, nothing once a wait has given up, and the owner never
// hears of the write afterwards. The file stays as it was.
TEST(BackgroundFileWriterTest, AWriteThatNeverReturnsIsToldOnceAndNeverWaitedForWithoutBound) {
    const vc::test::TempFolder folder;
    std::atomic<int> reports = 0;
    std::mutex slowMutex;
    std::vector<std::chrono::seconds> slow;
    const auto make = [&](const fs::path& target) {
        return std::make_unique<BackgroundFileWriter>(
            target, AtomicWriteOptions{.Naming = TempNaming::AppendSuffix}, [&](const std::string&) { ++reports; },
            [&](std::chrono::seconds running) {
                std::lock_guard lock(slowMutex);
                slow.push_back(running);
            });
    };

    const StalledFile first(folder / "primero.json");
    auto waited = make(first.Target);
    waited->Submit([] { return std::string("después"); });
    EXPECT_FALSE(waited->FlushFor(std::chrono::milliseconds(200)));
    EXPECT_FALSE(waited->FlushFor(std::chrono::hours(1)));  // at once: it was given up on
    waited->Submit([] { return std::string("más tarde"); });
    EXPECT_TRUE(vc::test::Eventually(
        [&] {
            std::lock_guard lock(slowMutex);
            return !slow.empty();
        },
        std::chrono::seconds(30)));
    waited.reset();

    const StalledFile second(folder / "segundo.json");
    auto dropped = make(second.Target);
    dropped->Submit([] { return std::string("después"); });
    dropped.reset();  // within its bound

    std::lock_guard lock(slowMutex);
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_GE(slow[0], BackgroundFileWriter::SlowAfter);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(vc::test::ReadAll(first.Target), "antes");
    EXPECT_EQ(vc::test::ReadAll(second.Target), "antes");
}

// A write that fails (its folder is a file) stays waiting once the folder can be made: tried
// again after the retry delay, by a wait and at the end, or replaced by a newer state; a writer
// without a retry delay drops it.
TEST(BackgroundFileWriterTest, AFailedWriteStaysWaitingAndIsTriedAgainUntilItIsWritten) {
    enum class Then { Delay, Wait, End };
    struct Row {
        const char* Name;
        std::optional<std::chrono::milliseconds> Retry;
        bool Newer;  // another state handed over while the folder is still a file
        Then After;
        std::optional<std::string> Written;
    };
    const std::vector<Row> rows = {
        {"after the delay", std::chrono::milliseconds(10), false, Then::Delay, "uno"},
        {"by a wait", std::chrono::hours(1), false, Then::Wait, "uno"},
        {"at the end", std::chrono::hours(1), false, Then::End, "uno"},
        {"replaced by a newer state", std::chrono::hours(1), true, Then::Wait, "dos"},
        {"without a retry delay", std::nullopt, false, Then::End, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const vc::test::TempFolder folder;
        const fs::path blocker = folder / "carpeta";
        vc::test::WriteAll(blocker, "no es una carpeta");
        const fs::path target = blocker / "f.json";
        std::mutex mutex;
        std::vector<std::string> reports;
        auto writer = std::make_unique<BackgroundFileWriter>(
            target, AtomicWriteOptions{},
            [&](const std::string& error) {
                std::lock_guard lock(mutex);
                reports.push_back(error);
            },
            nullptr, row.Retry);
        writer->Submit([] { return std::string("uno"); });
        EXPECT_TRUE(writer->FlushFor(std::chrono::seconds(5)));
        if (row.Newer) {
            writer->Submit([] { return std::string("dos"); });
            EXPECT_TRUE(writer->FlushFor(std::chrono::seconds(5)));
        }
        {
            std::lock_guard lock(mutex);
            ASSERT_FALSE(reports.empty());
            EXPECT_NE(reports.back(), "");
        }

        fs::remove(blocker);
        fs::create_directories(blocker);
        if (row.After == Then::Delay)
            EXPECT_TRUE(vc::test::Eventually([&] { return fs::exists(target); }, std::chrono::seconds(10)));
        if (row.After == Then::Wait) EXPECT_TRUE(writer->FlushFor(std::chrono::seconds(5)));
        writer.reset();
        if (!row.Written) {
            EXPECT_FALSE(fs::exists(target));
            continue;
        }
        EXPECT_EQ(vc::test::ReadAll(target), *row.Written);
        EXPECT_EQ(reports.back(), "");
    }
}

}  // namespace
