/*
 * Checks the runner that backtests CRT setups on a worker, over charts simulated from ticks that
 * are also saved to a store in a temporary folder. Request hands over a snapshot, settings and a
 * store and returns without waiting; Completed is raised after a run, and Result gives the latest
 * outcome. Tests therefore connect a Completions before the first Request, wait for a number of
 * runs and then compare Result with Expected, which does the same calculation directly. The window
 * size of a result serves to tell which request it came from.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "App/Chart/CrtBacktestRunner.h"
#include "Core/Analysis/CrtTickBacktest.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/FrozenCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/RthWindow.h"
#include "Core/Market/Timeframes.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/TickStore.h"
#include "Support/TempFolder.h"

using vc::app::chart::CrtBacktestRunner;
using vc::core::chart::ChartEngine;
using vc::core::chart::ChartSnapshot;
using vc::core::indicators::CrtSettings;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframes;
using vc::storage::TickStore;
using namespace std::chrono_literals;

namespace {

constexpr double End = 1'718'064'000;  // an M5 open time

// Counts the runner's completions, with the window of the result each one left, and lets a test
// wait for a number of them.
class Completions {
public:
    // The slot runs on the thread that raises Completed, so what it shares with the test thread is
    // guarded by the mutex. The runner must outlive the signals, as it is captured by reference.
    explicit Completions(CrtBacktestRunner& runner)
        : connection_(runner.Completed.connect([this, &runner] {
              // Read before the lock is taken, so no call into the runner is made while the mutex
              // is held.
              const auto result = runner.Result();
              std::lock_guard lock(mutex_);
              ++count_;
              // -1 stands for a completion that left no result.
              windows_.push_back(result ? result->Result.WindowBars : -1);
              changed_.notify_all();
          })) {}
    // Returns a copy made under the lock, so the caller can compare it while further runs
    // complete.
    std::vector<int> Windows() {
        std::lock_guard lock(mutex_);
        return windows_;
    }
    // Waits until at least count runs have completed, and returns false after 20 seconds. The
    // predicate looks at the total, so runs that completed before the call count too and a missed
    // notification does no harm.
    bool WaitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return count_ >= count; });
    }
    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
    std::vector<int> windows_;
    // Has to stay the last member: members are built in order of declaration, so the mutex and
    // counters exist before the first signal can arrive, and the connection is cut before they are
    // destroyed.
    boost::signals2::scoped_connection connection_;
};

// A simulated chart whose trades were all recorded.
class CrtBacktestRunnerTest : public ::testing::Test {
protected:
    // Builds a finished M5 snapshot for a symbol from fixed, simulated trades. The caller can ask
    // for the trades as well, to save them or leave them unrecorded.
    static std::shared_ptr<const ChartSnapshot> Chart(const char* symbol, std::vector<Tick>* ticks = nullptr) {
        const auto instrument = Instruments::Get(symbol);
        vc::core::chart::SimulatedTickSource source(instrument, 5);  // two losses and a setup not filled
        std::vector<Tick> trades = source.InitialTicks(Timeframes::M5, 60, End, 300);
        ChartEngine engine(instrument, Timeframes::M5);
        // The engine gets a copy, since the trades themselves are moved out to the caller further
        // down.
        engine.PostTicks(std::make_shared<const std::vector<Tick>>(trades));
        // Waits until the engine has worked through the posted trades; the snapshot is shared and
        // stays usable after Dispose.
        auto snapshot = engine.FlushAsync().get();
        engine.Dispose();
        if (ticks) *ticks = std::move(trades);
        return snapshot;
    }
    void SetUp() override {
        std::vector<Tick> ticks;
        es_ = Chart("ES", &ticks);
        // Ticks are saved for ES alone, so a chart of another symbol finds none in this store.
        store_->Save("ES", ticks);
    }
    // What a run over the snapshot gives, computed directly.
    vc::core::analysis::CrtBacktestResult Expected(const ChartSnapshot& snapshot, const CrtSettings& settings) const {
        // Needs settings with both session times set, as the default settings have them.
        const vc::core::market::RthWindow hours(*settings.RthStart, *settings.RthEnd);
        return vc::core::analysis::CrtTickBacktest::Run(
            snapshot.Candles, settings.LookbackBars, settings.RiskRewardRatio, snapshot.Instrument.PointValue,
            snapshot.Instrument.TickSize,
            [&](const vc::core::market::FrozenCandle& c) {
                // 300 is the length of an M5 candle in seconds; the ticks pass the same volume
                // check that TicksOf makes in the tolerance test.
                return CrtBacktestRunner::TicksOf(*store_, snapshot.Instrument.Symbol, c, 300);
            },
            nullptr, [&](double t) { return hours.Contains(t); });
    }

    // Declared before the store, whose path lies in it; destruction runs the other way round, so
    // the store lets go of its file before the folder goes.
    vc::test::TempFolder folder_;
    std::shared_ptr<TickStore> store_ = std::make_shared<TickStore>(folder_ / "ticks.sqlite");
    std::shared_ptr<const ChartSnapshot> es_;
    std::shared_ptr<CrtBacktestRunner> runner_ = CrtBacktestRunner::Create();
};

TEST_F(CrtBacktestRunnerTest, RunsOverTheRecordedTicksOfTheChart) {
    // Connected before the request, or a quick run could complete unseen and the wait would time
    // out.
    Completions done(*runner_);
    EXPECT_FALSE(runner_->Result());
    runner_->Request(es_, CrtSettings{}, store_);
    ASSERT_TRUE(done.WaitFor(1));
    const auto outcome = runner_->Result();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->InstrumentKey, "ES|M5");
    EXPECT_EQ(outcome->Result, Expected(*es_, CrtSettings{}));
    EXPECT_EQ(outcome->Result.Unverifiable, 0);  // every candle's trades were recorded
    EXPECT_EQ(outcome->Result.Losses, 2);

    // Over a store without this chart's ticks nothing can be settled.
    auto empty = CrtBacktestRunner::Create();
    Completions emptyDone(*empty);
    // A new store in the same folder has no ticks at all, so setups end up as unverifiable instead
    // of as wins or losses.
    empty->Request(es_, CrtSettings{}, std::make_shared<TickStore>(folder_ / "empty.sqlite"));
    ASSERT_TRUE(emptyDone.WaitFor(1));
    EXPECT_GT(empty->Result()->Result.Unverifiable, 0);
    EXPECT_EQ(empty->Result()->Result.Closed(), 0);
}

// The second request equals the first and must not start a run. To prove it, a different request
// follows: had the equal one run, it would be completion 2 or add a third.
TEST_F(CrtBacktestRunnerTest, EqualRequestsStartOneRun) {
    Completions done(*runner_);
    runner_->Request(es_, CrtSettings{}, store_);
    runner_->Request(es_, CrtSettings{}, store_);
    ASSERT_TRUE(done.WaitFor(1));
    CrtSettings other;
    other.RiskRewardRatio = 2;
    runner_->Request(es_, other, store_);
    ASSERT_TRUE(done.WaitFor(2));
    EXPECT_EQ(runner_->Result()->Result, Expected(*es_, other));  // runs happen in order: no run in between
    EXPECT_EQ(done.Count(), 2);
}

TEST_F(CrtBacktestRunnerTest, RequestsWaitingForARunReplaceOneAnother) {
    // The first completion holds the worker until both later requests are in.
    std::promise<void> entered;
    // The future is shared because the slot is called on each completion: the first call blocks on
    // it, and calls after the release pass straight through.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Connected before Completions, and slots are called in the order of connection, so the first
    // run is not counted until the release.
    boost::signals2::scoped_connection hold = runner_->Completed.connect([&entered, released] {
        try {
            // A promise can be set once; on the second run this throws, and the error is swallowed
            // so that the worker goes on.
            entered.set_value();
        } catch (const std::future_error&) {
        }
        released.wait();
    });
    Completions done(*runner_);
    runner_->Request(es_, CrtSettings{}, store_);
    // From here on the first run is over and the worker stands in the slot, so the next two
    // requests have to wait.
    ASSERT_EQ(entered.get_future().wait_for(20s), std::future_status::ready);
    CrtSettings skipped;
    skipped.LookbackBars = 30;
    CrtSettings newest;
    newest.LookbackBars = 40;
    runner_->Request(es_, skipped, store_);
    runner_->Request(es_, newest, store_);
    release.set_value();
    ASSERT_TRUE(done.WaitFor(2));
    // The window sizes identify the runs, so the check that follows has meaning just when these
    // two differ.
    ASSERT_NE(Expected(*es_, skipped).WindowBars, Expected(*es_, newest).WindowBars);
    // Two entries, the first run and the newest request; a run for the skipped settings would have
    // put its window between them.
    EXPECT_EQ(done.Windows(),
              (std::vector<int>{Expected(*es_, CrtSettings{}).WindowBars, Expected(*es_, newest).WindowBars}));
    EXPECT_EQ(runner_->Result()->Result, Expected(*es_, newest));
}

TEST_F(CrtBacktestRunnerTest, AnotherSymbolClearsTheResultAtOnce) {
    Completions done(*runner_);
    runner_->Request(es_, CrtSettings{}, store_);
    ASSERT_TRUE(done.WaitFor(1));
    ASSERT_TRUE(runner_->Result());
    // No NQ ticks were saved, yet the run still completes and leaves a result under its own key.
    runner_->Request(Chart("NQ"), CrtSettings{}, store_);
    // ES's result is gone at once; NQ's own may already be there (the worker still running takes it).
    const auto meanwhile = runner_->Result();
    // The message is evaluated when the check fails, and it can fail just when there is a result,
    // so the pointer is not null there.
    EXPECT_TRUE(!meanwhile || meanwhile->InstrumentKey == "NQ|M5") << meanwhile->InstrumentKey;
    ASSERT_TRUE(done.WaitFor(2));
    ASSERT_TRUE(runner_->Result());
    EXPECT_EQ(runner_->Result()->InstrumentKey, "NQ|M5");
}

TEST_F(CrtBacktestRunnerTest, AFailingStoreKeepsThePreviousResult) {
    Completions done(*runner_);
    runner_->Request(es_, CrtSettings{}, store_);
    ASSERT_TRUE(done.WaitFor(1));
    const auto before = runner_->Result();
    ASSERT_TRUE(before);
    // A second connection to the same file takes the table away, which makes the next run fail on
    // reading its ticks.
    vc::storage::SqliteDatabase(folder_ / "ticks.sqlite", vc::storage::SqliteDatabase::Mode::ReadWriteCreate, 15s)
        .Exec("DROP TABLE ticks");
    CrtSettings other;
    // The settings must differ from the last request, because an equal one would start no run.
    other.RiskRewardRatio = 2;
    runner_->Request(es_, other, store_);
    // A failed run raises Completed as well, so it can be waited for like a good one.
    ASSERT_TRUE(done.WaitFor(2));
    EXPECT_EQ(runner_->Result(), before);
    // The runner still runs later requests.
    other.RiskRewardRatio = 2.5;
    runner_->Request(es_, other, store_);
    EXPECT_TRUE(done.WaitFor(3));
}

// The allowed difference is the larger of 2 % of the shown volume and one contract, limits
// included. For 100 it is 2, so 102 passes and 103 fails; for 30, 2 % is 0.6 and one contract
// decides, so 31 passes; for 1000 it is 20, so 1020 passes and 1021 fails.
TEST_F(CrtBacktestRunnerTest, ACandlesTicksCountWhenTheyAddUpToItsVolumeWithin2PercentOrOneContract) {
    struct Case {
        double Shown;
        double Recorded;
        bool Used;
    };
    const std::vector<Case> cases{{100, 102, true}, {100, 98, true}, {100, 103, false}, {100, 97, false},
                                  {30, 31, true},   {30, 29, true},  {30, 32, false},  {40, 41, true},
                                  {40, 39, true},   {40, 41.5, false}, {1000, 1020, true}, {1000, 980, true},
                                  {1000, 1021, false}, {1000, 979, false}};
    TickStore store(folder_ / "tolerance.sqlite");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The candles lie two lengths apart, so the extra trade at open + 300 falls into the gap
        // and cannot reach the candle of the next case.
        const double open = End + 600.0 * static_cast<double>(i);
        // The recorded size in pieces, and a trade of the next candle that must not count.
        std::vector<Tick> ticks{{open, 5000, cases[i].Recorded / 2}, {open + 299.9, 5000, cases[i].Recorded / 2},
                                {open + 300, 5000, 7}};
        store.Save("ES", ticks);
        vc::core::market::FootprintCandle candle(open, 5000, 5000, 5000, 5000, 0.25);
        // Sets the volume the chart shows directly; it does not have to agree with the recorded
        // ticks.
        candle.SetBarVolume(cases[i].Shown);
        const auto found = CrtBacktestRunner::TicksOf(store, "ES", vc::core::market::FrozenCandle::From(candle), 300);
        EXPECT_EQ(found.has_value(), cases[i].Used) << cases[i].Shown << " / " << cases[i].Recorded;
        // The trade at open + 299.9 belongs to the candle and the one at open + 300 does not: the
        // end is exclusive.
        if (found) EXPECT_EQ(found->size(), 2u);
    }
}

TEST_F(CrtBacktestRunnerTest, ASnapshotOfTwoCandlesIsIgnored) {
    Completions done(*runner_);
    runner_->Request(es_, CrtSettings{}, store_);
    ASSERT_TRUE(done.WaitFor(1));
    ChartEngine engine(Instruments::Get("NQ"), Timeframes::M5);
    // Two trades 300 seconds apart fall into neighbouring M5 candles, which gives a chart of
    // exactly two.
    engine.PostTicks(std::make_shared<const std::vector<Tick>>(std::vector<Tick>{{End, 15000, 1}, {End + 300, 15000, 1}}));
    const auto two = engine.FlushAsync().get();
    engine.Dispose();
    ASSERT_EQ(two->Candles.Count(), 2);
    // Had this request been accepted, the change of symbol would have cleared the ES result at
    // once, as the test above on another symbol shows.
    runner_->Request(two, CrtSettings{}, store_);
    ASSERT_TRUE(runner_->Result());  // another instrument, yet nothing was cleared: not taken
    EXPECT_EQ(runner_->Result()->InstrumentKey, "ES|M5");
}

}  // namespace
