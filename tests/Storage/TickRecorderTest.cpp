#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Core/Market/FeedClock.h"
#include "Core/Market/Tick.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/TickRecorder.h"
#include "Storage/TickStore.h"
#include "Support/CapturedLog.h"
#include "Support/DiskRefusingWrites.h"
#include "Support/TempFolder.h"
#include "Support/TickSeries.h"

namespace tick_recorder_test {

using vc::core::market::Tick;
using vc::storage::SqliteDatabase;
using vc::storage::TickRecorder;
using vc::storage::TickStore;
using vc::test::SeriesTick;
using vc::test::TempFolder;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<Tick> Series(std::int64_t from, std::int64_t to) {
    std::vector<Tick> ticks;
    for (std::int64_t i = from; i < to; ++i) ticks.push_back(SeriesTick(i));
    return ticks;
}

// Counts failed flushes and lets a test wait for one.
struct Failures {
    std::mutex Mutex;
    std::condition_variable Changed;
    int Count = 0;

    TickRecorder::FailureCallback Callback() {
        return [this](std::exception_ptr) {
            std::lock_guard lock(Mutex);
            ++Count;
            Changed.notify_all();
        };
    }
    bool WaitForOne() {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, 10s, [&] { return Count > 0; });
    }
};

class TickRecorderTest : public ::testing::Test {
protected:
    fs::path Path() const { return folder_ / "ticks.sqlite"; }
    SqliteDatabase Raw() const {
        return SqliteDatabase(Path(), SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(15));
    }
    std::vector<Tick> Stored() const { return store_->Load("ES", 0, 1e12); }
    // Inserts fail while the table "blocker" has a row, or for a tick of size RefusedSize.
    static constexpr double RefusedSize = 424242;
    void AddRefusals() {
        SqliteDatabase db = Raw();
        db.Exec("CREATE TABLE blocker (x)");
        db.Exec("CREATE TRIGGER refuse BEFORE INSERT ON ticks WHEN NEW.size = 424242 OR EXISTS (SELECT 1 FROM "
                "blocker) BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    TempFolder folder_;
    std::shared_ptr<TickStore> store_ = std::make_shared<TickStore>(Path());
};

TEST_F(TickRecorderTest, QueuedTicksAreWrittenInBatchesOf5000EvenWhenTheGateNeverOpened) {
    // One refused tick fails its whole batch and ends the flush: what is stored shows where the
    // batches of 12,000 queued ticks begin.
    AddRefusals();
    struct Case {
        std::optional<int> Refused;
        std::size_t Stored;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, 12'000},
                                           {0, 0},
                                           {4'999, 0},
                                           {5'000, 5'000},
                                           {9'999, 5'000},
                                           {10'000, 10'000},
                                           {11'999, 10'000}}) {
        Raw().Exec("DELETE FROM ticks");
        std::vector<Tick> ticks = Series(0, 12'000);
        if (c.Refused) ticks[static_cast<std::size_t>(*c.Refused)].Size = RefusedSize;
        {
            TickRecorder recorder(store_, "ES");
            for (const Tick& t : ticks) recorder.Enqueue(t);
        }
        EXPECT_EQ(Stored(), std::vector<Tick>(ticks.begin(), ticks.begin() + static_cast<std::ptrdiff_t>(c.Stored)))
            << "refused tick " << c.Refused.value_or(-1);
    }
}

TEST_F(TickRecorderTest, FailedBatchIsWrittenByALaterFlushInOrder) {
    AddRefusals();
    Raw().Exec("INSERT INTO blocker VALUES (1)");
    Failures failures;
    TickRecorder recorder(store_, "ES", failures.Callback());
    for (const Tick& t : Series(0, 7'000)) recorder.Enqueue(t);
    recorder.StartWriting();
    ASSERT_TRUE(failures.WaitForOne());
    for (const Tick& t : Series(7'000, 10'000)) recorder.Enqueue(t);
    Raw().Exec("DELETE FROM blocker");
    recorder.Dispose();
    EXPECT_EQ(Stored(), Series(0, 10'000));
}

TEST_F(TickRecorderTest, WhileWritesFailOnlyTheNewestTicksAreKept) {
    AddRefusals();
    Raw().Exec("INSERT INTO blocker VALUES (1)");
    Failures failures;
    TickRecorder recorder(store_, "ES", failures.Callback(), 3'000);
    for (const Tick& t : Series(0, 5'000)) recorder.Enqueue(t);
    recorder.StartWriting();
    ASSERT_TRUE(failures.WaitForOne());
    Raw().Exec("DELETE FROM blocker");
    recorder.Dispose();
    EXPECT_EQ(Stored(), Series(2'000, 5'000));
}

TEST_F(TickRecorderTest, TicksHeldThroughAFullDiskAreWrittenAtTheEndOnceTheDiskTakesThemAgain) {
    vc::test::DiskRefusingWrites full;
    std::atomic<bool> disposing{false};
    std::atomic<int> failed{0};
    std::atomic<std::size_t> written{0};
    TickRecorder recorder(
        store_, "ES",
        [&](std::exception_ptr) {
            ++failed;
            if (disposing) full.Lift();  // the disk takes writes again right after the last flush failed
        },
        TickRecorder::MaxKeptTicks, [&](std::size_t n) { written += n; });
    for (const Tick& t : Series(0, 300)) recorder.Enqueue(t);
    recorder.StartWriting();
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (failed == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_GT(failed, 0);
    EXPECT_EQ(written, 0u);
    for (const Tick& t : Series(300, 400)) recorder.Enqueue(t);
    disposing = true;
    recorder.Dispose();
    full.Lift();
    ASSERT_EQ(Stored().size(), 400u);
    EXPECT_EQ(Stored(), Series(0, 400));
    EXPECT_EQ(written, 400u);
}

TEST_F(TickRecorderTest, MalformedAndImplausibleTicksNeverReachTheStore) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    Failures failures;
    {
        TickRecorder recorder(store_, "ES", failures.Callback());
        recorder.Enqueue(SeriesTick(0));
        recorder.Enqueue({nan, 5000, 1});
        recorder.Enqueue({1.7e9, inf, 1});
        recorder.Enqueue({1.7e9, 5000, -inf});
        // What a broken feed sent: absurd prices and sizes.
        recorder.Enqueue({1.7e9, 1e308, 1});
        recorder.Enqueue({1.7e9, -5, 1});
        recorder.Enqueue({1.7e9, 0, 1});
        recorder.Enqueue({1.7e9, 5000, 1e12});
        recorder.Enqueue({1.7e9, 1e7, 1});
        recorder.Enqueue({4e9, 5000, 1});  // stamped decades beyond the clock
        recorder.Enqueue(SeriesTick(1));
        recorder.StartWriting();
    }
    EXPECT_EQ(Stored(), Series(0, 2));
    EXPECT_EQ(failures.Count, 0);
}

// The recorder's clocks set by the test: the computer's (epoch seconds) and a steady one.
struct TestClocks {
    std::atomic<double> Computer{1'700'000'000};
    std::atomic<double> Steady{1000};
    std::shared_ptr<vc::core::market::FeedClock> Feed() {
        return std::make_shared<vc::core::market::FeedClock>("Rithmic", [this] { return Computer.load(); },
                                                              [this] { return Steady.load(); });
    }
};

// With no gateway time, trades are held while a run of them teaches the feed's time, and stored
// with it; the computer's clock set back mid-recording refuses none; a lone stamp a day ahead is
// refused and counted; trades still held at the end go in only when the time has come near them.
TEST_F(TickRecorderTest, NoTradeIsLostWhileTheFeedsTimeIsLearnedOrTheComputersClockSteps) {
    struct Step {
        double Stamp;   // less the computer's clock at the start
        double Moved;   // the computer's clock set forward (or back) before the trade
        bool Stored;
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        double AtEnd = 0;  // the computer's clock moved before Dispose
        double Pace = 1;   // seconds between two trades
    };
    const auto run = [](int count, double from, double moved = 0, double pace = 1) {
        std::vector<Step> steps;
        for (int i = 0; i < count; ++i) steps.push_back({from + i * pace, i == 0 ? moved : 0, true});
        return steps;
    };
    const auto join = [](std::vector<Step> a, const std::vector<Step>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<Step> slowWithLone = run(60, 300);
    slowWithLone.insert(slowWithLone.begin() + 12, {300 + 86400, 0, false});
    std::vector<Step> unconfirmed = run(10, 300);
    const Case cases[] = {
        {"the computer 5 min slow, no gateway time", run(60, 300)},
        {"the same with a lone stamp a day ahead", slowWithLone},
        {"the computer's clock set back 10 min mid-recording", join(run(20, 0), run(20, 20, -600))},
        {"set back and then forward again", join(join(run(20, 0), run(20, 20, -600)), run(20, 40, 900))},
        {"a short run held at the end, the clock now near it", unconfirmed, 300},
        {"a thin market on the slow computer, a trade every 10 s", run(60, 300, 0, 10), 0, 10},
        {"a trade every 30 s", run(60, 300, 0, 30), 0, 30},
        {"a trade every 5 min", run(30, 300, 0, 300), 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Raw().Exec("DELETE FROM ticks");
        TestClocks clocks;
        const double start = clocks.Computer;
        std::vector<double> expected;
        {
            TickRecorder recorder(store_, "ES", {}, TickRecorder::MaxKeptTicks, {}, clocks.Feed());
            recorder.StartWriting();
            double price = 5000;
            for (const Step& step : c.Steps) {
                clocks.Computer = clocks.Computer + step.Moved;
                recorder.Enqueue(Tick{start + step.Stamp, price, 1});
                if (step.Stored) expected.push_back(price);
                price += 0.25;
                clocks.Computer = clocks.Computer + c.Pace;
                clocks.Steady = clocks.Steady + c.Pace;
            }
            clocks.Computer = clocks.Computer + c.AtEnd;
        }
        std::vector<double> stored;
        for (const Tick& t : Stored()) stored.push_back(t.Price);
        EXPECT_EQ(stored, expected);
    }
}

// At the end of a recording, trades still held while their stream's time was being learned are
// written and never told as invalid; held stamps beyond what a clock can be off, or that jumped
// ahead of a stream whose time was known, are refused and counted.
TEST_F(TickRecorderTest, AtTheEndTradesHeldWhileTheLeadIsLearnedAreWrittenAndStampsThatJumpedAheadAreRefused) {
    struct Case {
        const char* Name;
        std::vector<double> Stamps;  // less the computer's clock, one a second
        std::vector<double> Stored;  // the same of those stored
        bool Counted;                // a refusal logged
    };
    const Case cases[] = {
        {"10 trades 10 min ahead, no gateway time", {600, 601, 602, 603, 604, 605, 606, 607, 608, 609},
         {600, 601, 602, 603, 604, 605, 606, 607, 608, 609}, false},
        {"a lone stamp a day ahead", {86400}, {}, true},
        {"a stamp 15 min ahead after trades on time", {0, 1, 2, 903}, {0, 1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Raw().Exec("DELETE FROM ticks");
        const vc::test::CapturedLog log;
        TestClocks clocks;
        const double start = clocks.Computer;
        {
            TickRecorder recorder(store_, "ES", {}, TickRecorder::MaxKeptTicks, {}, clocks.Feed());
            recorder.StartWriting();
            for (const double stamp : c.Stamps) {
                recorder.Enqueue(Tick{start + stamp, 5000, 1});
                clocks.Computer = clocks.Computer + 1;
                clocks.Steady = clocks.Steady + 1;
            }
        }
        std::vector<double> stored;
        for (const Tick& t : Stored()) stored.push_back(t.Timestamp - start);
        EXPECT_EQ(stored, c.Stored);
        EXPECT_EQ(log.Contains("no válidos descartados"), c.Counted) << log.Text();
    }
}

TEST_F(TickRecorderTest, NothingIsQueuedAfterDispose) {
    TickRecorder recorder(store_, "ES");
    recorder.Enqueue(SeriesTick(0));
    recorder.Dispose();
    recorder.Enqueue(SeriesTick(1));
    recorder.Dispose();
    EXPECT_EQ(Stored(), Series(0, 1));
}

TEST_F(TickRecorderTest, DisposeStopsWaitingAfterFiveSecondsAndTheThreadFinishesTheFlush) {
    SqliteDatabase holder = Raw();
    holder.Exec("BEGIN IMMEDIATE");  // the write lock: the final flush waits for it
    auto recorder = std::make_unique<TickRecorder>(store_, "ES");
    for (const Tick& t : Series(0, 100)) recorder->Enqueue(t);
    const auto start = std::chrono::steady_clock::now();
    recorder.reset();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, TickRecorder::DisposeWait);
    EXPECT_LT(waited, TickRecorder::DisposeWait + 5s);

    const fs::path path = store_->Path();
    store_.reset();  // the thread holds the store and the queue
    holder.Exec("COMMIT");
    TickStore reader(path);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (reader.Load("ES", 0, 1e12).size() < 100 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(reader.Load("ES", 0, 1e12), Series(0, 100));
}

}  // namespace

}  // namespace tick_recorder_test
