/*
 * Checks when candles rebuilt from recorded trades reach a chart, and how a waiter learns of it.
 * The fixture saves an hour of ES trades in a temporary store; Begin starts the load,
 * HistoryArrived reports the chart's history, and the candles are posted once both are through or
 * the wait for the history runs out. Loaded() then completes, while CandlesLoaded tells just that
 * the load has ended. The later tests add RecordingClaim bindings writing to the same store, to
 * show that recording goes on beside a load and that a trade arriving by both ways is counted
 * once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "App/Feeds/RecordedHistory.h"
#include "App/Feeds/RecordingClaim.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Storage/FootprintCandleLoader.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/TickStore.h"
#include "Support/EngineWaits.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"
#include "Support/TickSeries.h"

namespace recorded_history_test {

using vc::app::feeds::RecordedHistory;
using vc::core::market::FootprintCandle;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframes;
using vc::app::feeds::RecordingClaim;
using vc::storage::TickStore;
using namespace std::chrono_literals;

namespace {

// 1718064000 / 300 = 5726880 with no remainder, so the 3600 seconds before it fill twelve whole M5
// candles, and Now + 150 falls in the middle of one.
constexpr double Now = 1'718'064'000;  // an M5 open time

// A chart input that keeps what reaches it, in order.
class CapturingInput final : public vc::core::chart::IChartInput {
public:
    void PostTick(const Tick&) override { Note("tick"); }
    void PostTicks(vc::core::history::TickBatch) override { Note("ticks"); }
    void PostQuote(double, double) override { Note("quote"); }
    void PostHistory(std::vector<FootprintCandle>) override { Note("history"); }
    // Keeps the number of candles in the text, so comparing the whole list with "recorded 12"
    // checks the count, the order and the absence of other calls at once.
    void PostRecordedCandles(std::vector<FootprintCandle> candles) override {
        Note("recorded " + std::to_string(candles.size()));
    }
    void PostMissingCandles(std::vector<FootprintCandle>) override { Note("missing"); }
    void Reset(const vc::core::market::Instrument&, const vc::core::market::Timeframe&) override { Note("reset"); }

    // Returns a copy made under the lock, because a load may post from another thread while the
    // test compares.
    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void Note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Polls every 2 ms for up to 20 s. The condition runs many times, and once more after the loop, so
// one that comes true during the last sleep still counts.
bool Eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!condition() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    return condition();
}

class RecordedHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An hour of recorded trades ending now: twelve candles.
        std::vector<Tick> ticks;
        // 3600 trades over 3600 seconds, at 300 seconds a candle, give the 12 in the "recorded 12"
        // that the tests expect.
        for (int i = 0; i < 3600; ++i) ticks.push_back(vc::test::SeriesTick(i, Now - 3600, 1));
        store_->Save("ES", ticks);
    }
    // The clock handed over is a lambda holding its own copy of now, so time stands still for the
    // binding however long the load takes. Without a recorder the binding has no claim on the
    // recording.
    std::shared_ptr<RecordedHistory> Make(const char* symbol, std::shared_ptr<RecordingClaim> recorder = nullptr,
                                          double now = Now) {
        return RecordedHistory::Create(store_, Instruments::Get(symbol), Timeframes::M5, 1, std::move(recorder),
                                       input_, [now] { return now; });
    }
    // A zero wait asks for the state without blocking, so a future still pending gives false
    // instead of holding up the test.
    static bool Ready(const std::shared_future<void>& f) { return f.wait_for(0s) == std::future_status::ready; }

    // Must stay ahead of store_, whose initialiser takes its path from here. Members are destroyed
    // in reverse order, so the fixture lets go of the store before the folder.
    vc::test::TempFolder folder_;
    std::shared_ptr<TickStore> store_ = std::make_shared<TickStore>(folder_ / "ticks.sqlite");
    CapturingInput input_;
};

TEST_F(RecordedHistoryTest, HistoryFirstThenTheCandlesArePostedWhenTheLoadEnds) {
    auto recorded = Make("ES");
    // The arrival comes before Begin and has to be remembered: no second signal follows, so the
    // end of the load alone must trigger the post.
    recorded->HistoryArrived();
    recorded->Begin();
    ASSERT_EQ(recorded->Loaded().wait_for(20s), std::future_status::ready);
    EXPECT_EQ(input_.Calls(), std::vector<std::string>{"recorded 12"});
    EXPECT_EQ(recorded->StartTime(), Now);
}

TEST_F(RecordedHistoryTest, LoadFirstThenTheHistoryPostsThemOnceOnly) {
    auto recorded = Make("ES");
    recorded->Begin();
    // Waits for the load itself, not for Loaded(), which stays pending here until the history has
    // arrived.
    ASSERT_TRUE(Eventually([&] { return recorded->CandlesLoaded(); }));
    EXPECT_TRUE(input_.Calls().empty());
    EXPECT_FALSE(Ready(recorded->Loaded()));
    recorded->HistoryArrived();
    EXPECT_EQ(input_.Calls(), std::vector<std::string>{"recorded 12"});
    EXPECT_TRUE(Ready(recorded->Loaded()));
    // Neither a second arrival nor a release after the post changes anything: the list keeps its
    // single entry, and Loaded() keeps its normal result instead of turning into a cancellation.
    recorded->HistoryArrived();
    recorded->Release();
    EXPECT_EQ(input_.Calls(), std::vector<std::string>{"recorded 12"});
    EXPECT_NO_THROW(recorded->Loaded().get());
}

TEST_F(RecordedHistoryTest, AHistoryThatDoesNotComeInTimeNoLongerHoldsThemBackAndALateOneGetsThemAgain) {
    vc::test::TempFolder logs;
    vc::core::common::AppLog::Configure(logs.Path());
    // Built without Make in order to pass a wait of 100 ms for the history. No HistoryArrived
    // comes before Loaded() is ready, so the post below can come from that limit alone.
    auto recorded = RecordedHistory::Create(store_, Instruments::Get("ES"), Timeframes::M5, 1, nullptr, input_,
                                            [] { return Now; }, 100ms);
    recorded->Begin();
    ASSERT_EQ(recorded->Loaded().wait_for(20s), std::future_status::ready);
    EXPECT_EQ(input_.Calls(), std::vector<std::string>{"recorded 12"});
    recorded->HistoryArrived();  // late: the history replaced them
    // The second late arrival adds nothing: one post at the time limit and one for the first late
    // history make two entries, not three.
    recorded->HistoryArrived();
    EXPECT_EQ(input_.Calls(), (std::vector<std::string>{"recorded 12", "recorded 12"}));
    const std::string log = vc::test::ReadAll(*vc::core::common::AppLog::CurrentFile());
    vc::core::common::AppLog::Shutdown();
    EXPECT_NE(log.find("El histórico de ES M5 no llegó a tiempo: se muestran las velas grabadas sin él"), std::string::npos)
        << log;
}

TEST_F(RecordedHistoryTest, AReleasedBindingPostsNothingAndItsWaitersSeeACancellation) {
    auto recorded = Make("ES");
    recorded->Begin();
    recorded->Release();
    // Lets the load finish first. An empty list checked earlier could just mean that the candles
    // had not been rebuilt yet.
    ASSERT_TRUE(Eventually([&] { return recorded->CandlesLoaded(); }));
    recorded->HistoryArrived();
    EXPECT_TRUE(input_.Calls().empty());
    EXPECT_THROW(recorded->Loaded().get(), vc::core::common::OperationCanceledError);
}

TEST_F(RecordedHistoryTest, WithoutRecordedTicksNothingIsPostedAndTheLoadCompletes) {
    // SetUp saves trades for ES alone, so the load for NQ finds none. The chart then gets no call
    // at all, not even a "recorded 0".
    auto recorded = Make("NQ");
    recorded->Begin();
    recorded->HistoryArrived();
    ASSERT_EQ(recorded->Loaded().wait_for(20s), std::future_status::ready);
    EXPECT_NO_THROW(recorded->Loaded().get());
    EXPECT_TRUE(input_.Calls().empty());
}

TEST_F(RecordedHistoryTest, AFailedLoadIsLoggedCountsAsNoCandlesAndStillStartsTheRecorder) {
    vc::test::TempFolder logs;
    vc::core::common::AppLog::Configure(logs.Path());
    // Renames the table through a second connection, so that both the load's reads and the claim's
    // writes fail on a store that is already open.
    vc::storage::SqliteDatabase(folder_ / "ticks.sqlite", vc::storage::SqliteDatabase::Mode::ReadWriteCreate, 15s)
        .Exec("ALTER TABLE ticks RENAME TO kept");
    // The recorder's writes fail the same way, and say so.
    std::promise<void> wrote;
    // The listener can be told of more than one failed write, and a second set_value throws
    // future_error, so that exception is swallowed. The promise is captured by reference and has
    // to outlive the claim's use of it.
    auto recorder = RecordingClaim::Make(store_, "ES", {[&wrote](const std::exception_ptr&) {
                                             try {
                                                 wrote.set_value();
                                             } catch (const std::future_error&) {
                                             }
                                         }});
    recorder->Enqueue(vc::test::SeriesTick(0, Now + 10));
    auto recorded = Make("ES", recorder);
    recorded->Begin();
    recorded->HistoryArrived();
    ASSERT_EQ(recorded->Loaded().wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(input_.Calls().empty());
    EXPECT_EQ(wrote.get_future().wait_for(20s), std::future_status::ready);
    recorder->Dispose();
    const std::string log = vc::test::ReadAll(*vc::core::common::AppLog::CurrentFile());
    vc::core::common::AppLog::Shutdown();
    EXPECT_NE(log.find("No se pudieron reconstruir las velas grabadas de ES M5"), std::string::npos) << log;
}

TEST_F(RecordedHistoryTest, AnotherBindingsLoadNeverPausesTheRecordingAndItsChartCountsEachTradeOnce) {
    // Binding A records ES; binding B opens at S, mid-candle, and its load waits for the test. Its
    // chart gets the trades from just before S on live, as A does. Trades of sizes 3^i: a volume
    // tells how often each was counted.
    constexpr double S = Now + 150;
    // Nineteen trades, the first four for A alone and the rest for both bindings. Two pairs share
    // a stamp, at Now + 149 and Now + 151, and differ in price and size, so they must count as
    // separate trades. One lies exactly on S.
    const double stamps[] = {Now + 10,  Now + 100, Now + 120, Now + 140, Now + 149, Now + 149, Now + 150,
                             Now + 151, Now + 151, Now + 152, Now + 153, Now + 154, Now + 155, Now + 156,
                             Now + 157, Now + 158, Now + 159, Now + 160, Now + 161};
    std::vector<Tick> trades;
    double size = 1;
    for (const double t : stamps) {
        trades.push_back({t, 5000 + 0.25 * static_cast<double>(trades.size() % 5), size, std::nullopt, std::nullopt});
        size *= 3;
    }
    // The span begins at Now, which leaves the fixture's hour of trades out of the counts.
    const auto stored = [&] { return store_->Load("ES", Now, Now + 300); };

    auto a = RecordingClaim::Make(store_, "ES");
    a->Enqueue(trades[0]);
    a->Enqueue(trades[1]);
    ASSERT_TRUE(Eventually([&] { return stored().size() == 2; }));

    vc::core::chart::ChartEngine chart(Instruments::Get("ES"), Timeframes::M5, 1);
    auto b = RecordingClaim::Make(store_, "ES");
    std::promise<void> loadMayGoOn;
    auto recorded = RecordedHistory::Create(
        store_, Instruments::Get("ES"), Timeframes::M5, 1, b, chart, [] { return S; }, RecordedHistory::HistoryWait,
        [goOn = loadMayGoOn.get_future().share()](TickStore& store, const vc::core::market::Instrument& instrument,
                                                  const vc::core::market::Timeframe& timeframe, double from, double to) {
            // Holds the load open until the test sets loadMayGoOn, so the trades enqueued
            // meanwhile are certain to arrive during a load.
            goOn.wait();
            return vc::storage::FootprintCandleLoader::Load(store, instrument, timeframe, from, to);
        });
    recorded->Begin();
    a->Enqueue(trades[2]);
    a->Enqueue(trades[3]);
    EXPECT_TRUE(Eventually([&] { return stored().size() == 4; })) << "A's trades wait for B's load";
    EXPECT_FALSE(recorded->CandlesLoaded());

    // B's feed, as the drivers wire it: its chart first, then its claim; either binding ahead.
    for (std::size_t i = 4; i < trades.size(); ++i) {
        // Even indexes reach A's claim first and odd ones B's, so the copy that comes second is
        // now one binding's and now the other's.
        if (i % 2 == 0) a->Enqueue(trades[i]);
        chart.PostTick(trades[i]);
        b->Enqueue(trades[i]);
        if (i % 2 == 1) a->Enqueue(trades[i]);
    }
    // The load goes on once the store holds them all, the ones B got live too.
    ASSERT_TRUE(Eventually([&] { return stored().size() == trades.size(); }));
    // The empty history goes in before HistoryArrived is called, since a history replaces recorded
    // candles that reached the chart earlier.
    chart.PostHistory({});
    recorded->HistoryArrived();
    loadMayGoOn.set_value();
    ASSERT_EQ(recorded->Loaded().wait_for(20s), std::future_status::ready);

    double volume = 0;
    // The recorded candles also hold the fixture's hour. Starting from minus its volume leaves
    // just the sum of the nineteen trades' sizes, each times its count.
    for (int i = 0; i < 3600; ++i) volume -= vc::test::SeriesTick(i, Now - 3600, 1).Size;  // the hour before
    const auto snapshot = vc::test::Flushed(chart);
    ASSERT_TRUE(snapshot);
    for (const auto& candle : snapshot->Candles) volume += candle.TotalVolume();
    std::vector<int> counted;
    for (std::size_t i = 0; i < trades.size(); ++i) {
        // Reads the counts as base-3 digits, lowest first. With sizes 1, 3 and 9, counting each
        // once gives 13, which reads 1, 1, 1; counting the second twice gives 16, which reads 1,
        // 2, 1. The full sum, 581130733, is exact in a double.
        counted.push_back(static_cast<int>(std::fmod(volume, 3)));
        volume = std::floor(volume / 3);
    }
    EXPECT_EQ(counted, std::vector<int>(trades.size(), 1)) << "how often B's chart counts each trade";
    // Anything left after nineteen digits is volume that the trades do not explain, such as the
    // largest one counted three times.
    EXPECT_EQ(volume, 0);

    a->Dispose();
    b->Dispose();
    // Compares whole ticks in order, so the copies that both claims delivered must have been
    // stored once, with the pairs of equal stamps kept apart.
    EXPECT_EQ(stored(), trades);
}

}  // namespace

}  // namespace recorded_history_test
