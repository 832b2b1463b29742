/*
 * Drives the chart engine through its public posts and checks what its worker publishes, and when.
 * Time comes from a manual clock shared by the fixture and its engines, so a timed publish happens
 * when a test advances the clock, while Flushed forces one at once. To prove that something was
 * not published, a test takes a mark of the worker's waits, posts, and then awaits a new wait with
 * the expected deadline, where Never means that no publish is pending. Snapshots are immutable and
 * shared, so several tests compare addresses to tell reuse from rebuilding.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Core/Chart/ChartEngine.h"
#include "Core/Common/Errors.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Analysis/TestCandles.h"
#include "Support/Candles.h"
#include "Support/EngineWaits.h"
#include "Support/ManualClock.h"

namespace chart_engine_test {

using namespace vc::core::chart;
using namespace vc::core::history;
using namespace vc::core::market;
using namespace std::chrono_literals;
using vc::core::common::MonotonicClock;
using vc::test::Flushed;
using vc::test::ManualClock;
using vc::test::PublishedLog;

namespace {

constexpr double T0 = 1718056800;  // a session open, 18:00 New York; aligned for every intraday timeframe

Tick Trade(double time, double price, double size = 1) { return Tick{time, price, size, std::nullopt, std::nullopt}; }

TickBatch Batch(std::vector<Tick> ticks) { return std::make_shared<const std::vector<Tick>>(std::move(ticks)); }

// Adds up the volume of each price level, so that two profiles can be compared by how much trading
// they contain.
double TotalVolume(const vc::core::indicators::RangeProfileView& view) {
    double total = 0;
    for (const auto& level : view.Result.Volume) total += level.Value;
    return total;
}

class ChartEngineTest : public testing::Test {
protected:
    std::unique_ptr<ChartEngine> NewEngine(int publishIntervalMs = ChartEngine::DefaultPublishIntervalMs,
                                           const Timeframe& timeframe = Timeframes::M5) {
        // The null stands for the indicator map; the engine can still find catalog indicators such
        // as \"bollinger\" without one. Engines made in the same test share one clock.
        return std::make_unique<ChartEngine>(Instruments::Get("MES"), timeframe, publishIntervalMs, nullptr, clock);
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Initialised from the clock, so it has to stay declared after it.
    const MonotonicClock::Duration start = clock->Now();
};

TEST_F(ChartEngineTest, BurstOfTicksIsPublishedOnce) {
    auto engine = NewEngine();
    PublishedLog log(*engine);
    // The trades span ten seconds and so stay in one five-minute candle. The clock stands still
    // meanwhile, which is why none of them can be published before it is advanced.
    for (int i = 0; i < 1000; ++i) engine->PostTick(Trade(T0 + i * 0.01, 5000 + (i % 4) * 0.25));
    EXPECT_EQ(log.Count(), 0u);
    clock->Advance(33ms);
    const auto published = log.Await(1);
    ASSERT_TRUE(published);
    EXPECT_EQ(published->Revision, 1);
    ASSERT_EQ(published->Candles.Count(), 1);
    EXPECT_EQ(published->Candles[0].TradeCount(), 1000);
    // Nothing else was published: the flush's snapshot comes next.
    EXPECT_EQ(Flushed(*engine)->Revision, 2);
    EXPECT_EQ(log.Count(), 2u);
}

// The interval runs from the previous publish, not from the change. With a publish at 0 ms and a
// trade at 5 ms, the next one is due at 33 ms rather than at 38.
TEST_F(ChartEngineTest, ChangeIsPublishedOneIntervalAfterThePreviousPublish) {
    auto engine = NewEngine();
    PublishedLog log(*engine);
    ASSERT_TRUE(Flushed(*engine));  // published at `start`
    auto mark = clock->AwaitBlocked(MonotonicClock::Never);  // idle: no timer
    ASSERT_TRUE(mark);
    clock->Advance(5ms);
    engine->PostTick(Trade(T0, 5000));
    ASSERT_TRUE(clock->AwaitWaiter(*mark, start + 33ms));  // applied, publishing 28 ms from now
    // The mark is renewed before the clock moves, because the worker's next wait has the same
    // deadline as the one already seen. At 32 ms it must go back to waiting; the last millisecond
    // releases the publish.
    mark = clock->Waits();
    clock->Advance(27ms);
    ASSERT_TRUE(clock->AwaitWaiter(*mark, start + 33ms));
    EXPECT_EQ(log.Count(), 1u);
    clock->Advance(1ms);
    const auto published = log.Await(2);
    ASSERT_TRUE(published);
    EXPECT_EQ(published->Candles.Count(), 1);
    EXPECT_TRUE(clock->AwaitBlocked(MonotonicClock::Never));
}

// Zero and negative values given to SetPublishInterval become a wait of 1 ms. A zero given to the
// constructor behaves differently and has the next test to itself.
TEST_F(ChartEngineTest, PublishIntervalSettings) {
    struct Case {
        int ConstructorMs;
        std::optional<int> SetMs;
        MonotonicClock::Duration Wait;
    };
    const Case cases[] = {{33, std::nullopt, 33ms}, {33, 0, 1ms}, {33, -5, 1ms}, {33, 250, 250ms}, {1, std::nullopt, 1ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ConstructorMs << " " << c.SetMs.value_or(99999));
        auto engine = NewEngine(c.ConstructorMs);
        if (c.SetMs) engine->SetPublishInterval(*c.SetMs);
        // The clock is not advanced in this test, so the flush publishes at exactly this time and
        // the next deadline is this time plus the wait.
        const auto publishedAt = clock->Now();
        ASSERT_TRUE(Flushed(*engine));
        const auto mark = clock->AwaitBlocked(MonotonicClock::Never);
        ASSERT_TRUE(mark);
        engine->PostTick(Trade(T0, 5000));
        EXPECT_TRUE(clock->AwaitWaiter(*mark, publishedAt + c.Wait));
    }
}

// With a constructor interval of zero, changes go out although the clock does not move. Awaiting
// the first snapshot before posting the quote keeps the two changes from being merged into one
// publish.
TEST_F(ChartEngineTest, ZeroIntervalFromTheConstructorPublishesEveryChange) {
    auto engine = NewEngine(0);
    PublishedLog log(*engine);
    engine->PostTick(Trade(T0, 5000));
    ASSERT_TRUE(log.Await(1));
    engine->PostQuote(4999.75, 5000);
    const auto second = log.Await(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Bid, 4999.75);
}

TEST_F(ChartEngineTest, FlushPublishesEvenWithoutChanges) {
    auto engine = NewEngine();
    PublishedLog log(*engine);
    const auto first = Flushed(*engine);
    const auto second = Flushed(*engine);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Revision, 1);
    EXPECT_EQ(second->Revision, 2);
    // Compares pointers: Latest must return the very snapshot that the flush delivered, not an
    // equal copy.
    EXPECT_EQ(engine->Latest(), second);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_FALSE(second->Hud);  // no candles yet

    engine->PostTick(Trade(T0, 5000));
    const auto third = Flushed(*engine);
    ASSERT_TRUE(third && third->Hud);
    EXPECT_EQ(third->Hud->Labels.front(), "M5");
}

TEST_F(ChartEngineTest, MissingCandlesThatExistAlreadyChangeNothing) {
    auto engine = NewEngine();
    PublishedLog log(*engine);
    engine->PostHistory({vc::test::Candle(T0, {{20000, 1, 2}}), vc::test::Candle(T0 + 300, {{20001, 3, 0}})});
    ASSERT_TRUE(Flushed(*engine));
    const auto mark = clock->AwaitBlocked(MonotonicClock::Never);
    ASSERT_TRUE(mark);
    // The candle at T0 is already there, so the different prices and volumes offered here must be
    // ignored instead of replacing it.
    engine->PostMissingCandles({vc::test::Candle(T0, {{20005, 9, 9}})});
    EXPECT_TRUE(clock->AwaitWaiter(*mark, MonotonicClock::Never));  // not dirty: no publish pending
    EXPECT_EQ(log.Count(), 1u);

    // This time falls before the first candle, so the candle is inserted at the front. The load
    // count stays at 1, because filling gaps is not a history load.
    engine->PostMissingCandles({vc::test::Candle(T0 - 300, {{19999, 1, 1}})});
    const auto filled = Flushed(*engine);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->Candles.Count(), 3);
    EXPECT_EQ(filled->Candles[0].OpenTime(), T0 - 300);
    EXPECT_EQ(filled->HistoryLoads, 1);
}

// A late trade is dropped and counted, but it does not make the chart dirty. The count reaches
// subscribers with the next publish that happens for another reason, here the flush.
TEST_F(ChartEngineTest, OutOfOrderTickIsCountedWithoutPublishing) {
    auto engine = NewEngine();
    PublishedLog log(*engine);
    engine->PostTick(Trade(T0 + 300, 5000));
    ASSERT_TRUE(Flushed(*engine));
    const auto mark = clock->AwaitBlocked(MonotonicClock::Never);
    ASSERT_TRUE(mark);
    engine->PostTick(Trade(T0 + 10, 5001));  // belongs to a candle before the forming one
    EXPECT_TRUE(clock->AwaitWaiter(*mark, MonotonicClock::Never));
    EXPECT_EQ(log.Count(), 1u);
    const auto next = Flushed(*engine);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->DiscardedTicks, 1);
    EXPECT_EQ(next->LastPrice, 5000);
    EXPECT_EQ(next->Candles[0].TradeCount(), 1);
}

TEST_F(ChartEngineTest, MalformedTicksAreRefusedAndCounted) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Tick malformed[] = {Trade(nan, 5000),    Trade(inf, 5000),       Trade(T0, nan),       Trade(T0, -inf),
                              Trade(T0, 5000, -1), Trade(T0, 5000, nan),   Trade(T0, 5000, inf), Trade(T0, 0),
                              Trade(T0, -5),       Trade(T0, 5000, 1e12)};
    auto engine = NewEngine();
    for (const Tick& tick : malformed) engine->PostTick(tick);
    // Refused trades must not make the engine look as if it had a live feed.
    EXPECT_FALSE(engine->ReceivingLiveData());
    std::vector<Tick> batch(std::begin(malformed), std::end(malformed));
    // One good trade sits between bad ones, so the filter has to drop those on both sides and keep
    // it. The ten bad ticks are sent singly and again in the batch, which makes 20 discarded; the
    // volume of 2 is the good trade's alone.
    batch.insert(batch.begin() + 3, Trade(T0 + 1, 5000.25, 2));
    const auto shared = Batch(batch);
    engine->PostTicks(shared);
    const auto snapshot = Flushed(*engine);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->DiscardedTicks, 20);
    ASSERT_EQ(snapshot->Candles.Count(), 1);
    EXPECT_EQ(snapshot->Candles[0].TotalVolume(), 2);
    EXPECT_EQ(snapshot->LastPrice, 5000.25);
    EXPECT_EQ(shared->size(), 11u);  // the caller's batch is left alone
}

// Three trades are refused: 1e7, 1e308 and 2400. The remaining two, of sizes 1 and 3, make up the
// forming candle, with a range of 5000.25 to 5000.5 and a volume of 4. A bad price that got
// through would stay in the candle's high or low.
TEST_F(ChartEngineTest, PricesFarFromTheMarketAreDiscardedBeforeTheCandles) {
    auto engine = NewEngine();
    engine->PostHistory({vc::test::Candle(T0 - 300, {{20000, 1, 2}})});  // closes at 5000
    engine->PostTick(Trade(T0 + 1, 1e7));  // the first live trade is held against the history's close
    engine->PostTick(Trade(T0 + 2, 5000.25));
    engine->PostTicks(Batch({Trade(T0 + 3, 1e308), Trade(T0 + 4, 2400), Trade(T0 + 5, 5000.5, 3)}));
    const auto snapshot = Flushed(*engine);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->DiscardedTicks, 3);
    ASSERT_EQ(snapshot->Candles.Count(), 2);
    const auto& forming = snapshot->Candles[1];
    EXPECT_EQ(forming.High(), 5000.5);
    EXPECT_EQ(forming.Low(), 5000.25);
    EXPECT_EQ(forming.TotalVolume(), 4);
    EXPECT_EQ(snapshot->LastPrice, 5000.5);

    // A reset starts over on another instrument: its first price is taken as it comes.
    engine->Reset(Instruments::Get("MBT"), Timeframes::M5);
    // At twenty times the old market this price would look far off if the reference from before
    // the reset were still in use.
    engine->PostTick(Trade(T0 + 10, 100000));
    const auto other = Flushed(*engine);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->DiscardedTicks, 0);
    EXPECT_EQ(other->LastPrice, 100000);
}

TEST_F(ChartEngineTest, ResetStartsOverButKeepsCounting) {
    auto engine = NewEngine();
    engine->PostHistory({vc::test::Candle(T0, {{20000, 1, 2}})});
    // This trade brings its own bid and ask, 4999.75 and 5000. The quote posted further down
    // replaces them, which is why the snapshot shows 5000 and 5000.25.
    engine->PostTick(Tick{T0 + 30, 5000, 1, 4999.75, 5000});
    engine->PostTick(Trade(T0 - 600, 5000));  // discarded
    engine->PostQuote(5000, 5000.25);
    const auto before = Flushed(*engine);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->Bid, 5000);
    EXPECT_EQ(before->Ask, 5000.25);
    EXPECT_EQ(before->DiscardedTicks, 1);
    EXPECT_EQ(before->HistoryLoads, 1);
    EXPECT_TRUE(engine->ReceivingLiveData());

    // Candles, quotes, last price, discarded count and live state go back to empty, while the
    // revision and the number of history loads carry on, so a subscriber can still order snapshots
    // across a reset.
    engine->Reset(Instruments::Get("MNQ"), Timeframes::M1);
    const auto after = Flushed(*engine);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Revision, before->Revision + 1);
    EXPECT_EQ(after->Instrument.Symbol, "MNQ");
    EXPECT_EQ(after->Timeframe, Timeframes::M1);
    EXPECT_EQ(after->Candles.Count(), 0);
    EXPECT_FALSE(after->Bid || after->Ask || after->LastPrice);
    EXPECT_EQ(after->DiscardedTicks, 0);
    EXPECT_EQ(after->HistoryLoads, 1);
    EXPECT_FALSE(engine->ReceivingLiveData());

    engine->PostHistory({vc::test::Candle(T0, {{20000, 1, 2}})});
    // Counted when posted, before the worker reaches it; published in the same count.
    EXPECT_EQ(engine->HistoryLoadsPosted(), 2);
    EXPECT_EQ(Flushed(*engine)->HistoryLoads, 2);
}

// A chart made again on other candles: every snapshot shows the old candles or the new ones, never
// the empty chart of a reset between them, even with the clock past the interval, where any
// change is published at once.
TEST_F(ChartEngineTest, ResetWithHistoryStartsOverOnTheCandlesInOneStep) {
    auto engine = NewEngine(1);
    PublishedLog log(*engine);
    engine->PostHistory({vc::test::Candle(T0, {{20000, 1, 2}}), vc::test::Candle(T0 + 300, {{20001, 1, 1}})});
    // Opens a third candle at T0 + 600 and sets a bid and an ask, which the first round must then
    // clear along with the old candles.
    engine->PostTick(Tick{T0 + 630, 5000, 1, 4999.75, 5000});
    ASSERT_EQ(Flushed(*engine)->Candles.Count(), 3);
    const Instrument mnq = Instruments::Get("MNQ");
    for (int round = 1; round <= 20; ++round) {
        const Timeframe& timeframe = round % 2 ? Timeframes::M1 : Timeframes::M5;
        // A whole second is far past the 1 ms interval, so a publish is already due when the reset
        // arrives, and a reset done in two steps could show an empty chart.
        clock->Advance(1s);
        engine->ResetWithHistory(mnq, timeframe,
                                 {vc::test::Candle(T0, {{20000, 1, 2}}), vc::test::Candle(T0 + timeframe.Seconds, {{20001, 2, 1}})});
        // The history posted at the start counts as one load and each round adds one, so the first
        // round gives 2 and the last gives 21.
        EXPECT_EQ(engine->HistoryLoadsPosted(), round + 1);
        const auto after = Flushed(*engine);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->Instrument.Symbol, "MNQ");
        EXPECT_EQ(after->Timeframe, timeframe);
        EXPECT_EQ(after->Candles.Count(), 2);
        EXPECT_EQ(after->HistoryLoads, round + 1);
        EXPECT_FALSE(after->Bid || after->Ask);
    }
    // The log has been connected since before the first post, so it also holds snapshots published
    // between the flushes, where an empty chart would show up.
    for (std::size_t i = 1; i <= log.Count(); ++i) EXPECT_GT(log.Await(i)->Candles.Count(), 0) << "snapshot " << i;
}

TEST_F(ChartEngineTest, AHistoryReloadWithTheSameTimesRebuildsTheTrendTheDisplayAndTheBands) {
    // The same open times with other prices: a trending market, then a ranging one.
    const std::vector<FootprintCandle> trending = vc::test::Series(Timeframes::M5, 600, 60, 6, 0.004, 1);
    const std::vector<FootprintCandle> ranging = vc::test::Series(Timeframes::M5, 600, 12, 4, 0, 5);
    const ChartIndicators indicators{
        .CrtEnabled = true,
        .CrtRiskReward = 0.5,
        .CrtTrendOnly = true,
        .Selections = {{vc::core::indicators::IndicatorCatalog::DefaultSelection("bollinger")}}};
    // Flushes after each history, so that the engine has computed and cached results for the first
    // before the second replaces it. Posting both and flushing once could hide a stale cache.
    auto lastOf = [&](std::initializer_list<const std::vector<FootprintCandle>*> histories) {
        auto engine = NewEngine();
        engine->SetIndicators(indicators);
        ChartEngine::SnapshotPtr last;
        for (const auto* history : histories) {
            engine->PostHistory(*history);
            last = Flushed(*engine);
        }
        return last;
    };
    const auto before = lastOf({&trending});
    const auto reloaded = lastOf({&trending, &ranging});
    const auto fresh = lastOf({&ranging});
    ASSERT_TRUE(before && reloaded && fresh);
    ASSERT_TRUE(before->Hud && reloaded->Hud && fresh->Hud);
    // Makes sure that the two histories really differ in what is compared; otherwise a reload that
    // kept the old results would pass.
    ASSERT_FALSE(before->Hud->IsRanging());
    ASSERT_TRUE(fresh->Hud->IsRanging());
    EXPECT_EQ(reloaded->Hud->Directions, fresh->Hud->Directions);
    EXPECT_EQ(reloaded->Hud->VolatilityTicks, fresh->Hud->VolatilityTicks);
    EXPECT_EQ(*reloaded->CrtResults, *fresh->CrtResults);
    // The bands show only while the market ranges: not before, and over the reloaded history.
    EXPECT_TRUE((*before->Overlays)[0].Closed.Segments().empty());
    EXPECT_FALSE((*reloaded->Overlays)[0].Closed.Segments().empty());
    EXPECT_EQ((*reloaded->Overlays)[0].Closed.Segments(), (*fresh->Overlays)[0].Closed.Segments());
}

// A batch does not count as live data even when its trades are recent; a single tick does. The
// state lasts for less than 60 seconds on the engine's clock: 59.999 still counts and 60 does not.
TEST_F(ChartEngineTest, ReceivingLiveDataFollowsSingleLiveTicksOnly) {
    auto engine = NewEngine();
    EXPECT_FALSE(engine->ReceivingLiveData());
    EXPECT_FALSE(engine->SecondsSinceLiveTick());
    engine->PostTicks(Batch({Trade(T0, 5000), Trade(T0 + 1, 5000)}));
    EXPECT_FALSE(engine->ReceivingLiveData());
    engine->PostTick(Trade(T0 + 2, 5000));
    EXPECT_TRUE(engine->ReceivingLiveData());
    clock->Advance(59'999ms);
    EXPECT_TRUE(engine->ReceivingLiveData());
    EXPECT_DOUBLE_EQ(*engine->SecondsSinceLiveTick(), 59.999);
    clock->Advance(1ms);
    EXPECT_FALSE(engine->ReceivingLiveData());
}

TEST_F(ChartEngineTest, ClosedCandlesAreFrozenOnceAndShared) {
    auto engine = NewEngine();
    auto tradeCandles = [&](int from, int to) {
        // One trade per candle: each new trade closes the candle before it, so after n trades
        // there are n - 1 closed candles and one forming.
        for (int i = from; i < to; ++i) engine->PostTick(Trade(T0 + 300.0 * i, 5000 + 0.25 * i));
        return Flushed(*engine);
    };
    const auto early = tradeCandles(0, 100);
    const auto middle = tradeCandles(100, 200);
    const auto late = tradeCandles(200, 400);  // past the first array's 256 entries
    ASSERT_TRUE(early && middle && late);
    ASSERT_EQ(early->Candles.Count(), 100);
    ASSERT_EQ(middle->Candles.Count(), 200);
    ASSERT_EQ(late->Candles.Count(), 400);
    // Equal addresses show that both snapshots share one frozen object. The snapshots are held
    // until the end of the test, so an address cannot be reused by a newer candle in between.
    for (int i = 0; i < 99; ++i) EXPECT_EQ(&early->Candles[i], &middle->Candles[i]);  // frozen once
    EXPECT_NE(&early->Candles[99], &middle->Candles[99]);  // was live, now frozen as closed
    for (int i = 0; i < 400; ++i) EXPECT_EQ(late->Candles[i].OpenTime(), T0 + 300.0 * i) << i;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(early->Candles[i].OpenTime(), T0 + 300.0 * i) << i;

    // The recorded volume of 10 is added to the 1 already traded, giving 11, in a new candle
    // object. Earlier snapshots keep theirs with a volume of 1, as a reader may still be drawing
    // from them.
    engine->PostRecordedCandles({vc::test::Candle(T0, {{20000, 5, 5}})});
    const auto rewritten = Flushed(*engine);
    ASSERT_TRUE(rewritten);
    EXPECT_NE(&rewritten->Candles[0], &late->Candles[0]);
    EXPECT_EQ(rewritten->Candles[0].TotalVolume(), 11);
    EXPECT_EQ(late->Candles[0].TotalVolume(), 1);
    EXPECT_EQ(middle->Candles[0].TotalVolume(), 1);
}

TEST_F(ChartEngineTest, RangeProfilesAreCachedUntilTheirCandlesChange) {
    auto engine = NewEngine();
    engine->PostHistory({vc::test::Candle(T0, {{20000, 5, 1}, {20001, 2, 2}}),
                         vc::test::Candle(T0 + 300, {{20001, 1, 4}}), vc::test::Candle(T0 + 600, {{20002, 3, 3}})});
    // The end is exclusive: the candles at T0 and T0 + 300 count, and the one at T0 + 600 does
    // not, hence a candle count of 2. The flag on the second range makes it take in the forming
    // candle as well.
    const vc::core::indicators::ProfileRange past{T0, T0 + 600, false};
    const vc::core::indicators::ProfileRange live{T0 + 300, T0 + 600, true};
    engine->SetProfileRanges({past});
    const auto first = Flushed(*engine);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->Ranges().size(), 1u);
    EXPECT_EQ(first->Ranges()[0].Range, past);
    EXPECT_EQ(first->Ranges()[0].Result.CandleCount, 2);

    engine->PostTick(Trade(T0 + 700, 5000.5));  // the forming candle only
    const auto second = Flushed(*engine);
    ASSERT_TRUE(second);
    // Compares the shared lists by pointer, so it would fail even if the profiles were computed
    // again with equal values.
    EXPECT_EQ(second->RangeProfiles, first->RangeProfiles);

    engine->SetProfileRanges({past, live});
    const auto third = Flushed(*engine);
    engine->PostTick(Trade(T0 + 710, 5000.5));
    const auto fourth = Flushed(*engine);
    ASSERT_TRUE(third && fourth);
    ASSERT_EQ(fourth->Ranges().size(), 2u);
    EXPECT_NE(fourth->RangeProfiles, third->RangeProfiles);
    // The live range grows by the one lot just traded, while the past range beside it must give
    // the same result as before.
    EXPECT_EQ(TotalVolume(fourth->Ranges()[1]), TotalVolume(third->Ranges()[1]) + 1);
    EXPECT_EQ(fourth->Ranges()[0].Result, third->Ranges()[0].Result);

    engine->SetProfileRanges({});
    const auto cleared = Flushed(*engine);
    ASSERT_TRUE(cleared);
    // Clearing the ranges leaves an empty list, not a null pointer.
    ASSERT_TRUE(cleared->RangeProfiles);
    EXPECT_TRUE(cleared->Ranges().empty());
}

TEST_F(ChartEngineTest, DisposedEngineRefusesPostsAndKeepsItsLastSnapshot) {
    auto engine = NewEngine();
    engine->PostTick(Trade(T0, 5000));
    const auto last = Flushed(*engine);
    engine->Dispose();
    try {
        engine->PostTick(Trade(T0 + 1, 5000));
        ADD_FAILURE() << "posted to a disposed engine";
    } catch (const vc::core::common::ObjectDisposedError& e) {
        EXPECT_EQ(e.ObjectName(), "ChartEngine");
    }
    EXPECT_THROW(engine->FlushAsync(), vc::core::common::ObjectDisposedError);
    EXPECT_EQ(engine->Latest(), last);
    // Disposing a second time must be harmless, since the engine's owner destroys it after this as
    // well.
    engine->Dispose();
}

// The first flush is held inside a subscriber so that a second one has to wait in the queue while
// the engine is disposed. The held flush must still deliver its snapshot, and the queued one must
// end with a cancellation instead of leaving its future waiting.
TEST_F(ChartEngineTest, DisposeCancelsAQueuedFlush) {
    auto engine = NewEngine();
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    std::atomic<bool> first{true};
    engine->Published.connect([&, released](const ChartEngine::SnapshotPtr&) {
        // Holds the worker on the first snapshot alone; any later publish passes straight through.
        if (first.exchange(false)) {
            entered.set_value();
            released.wait();
        }
    });
    auto held = engine->FlushAsync();
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
    auto queued = engine->FlushAsync();  // the worker is busy in the subscriber
    // Runs on a thread of its own, because the worker is stuck until this test releases it and a
    // blocking Dispose here would keep that from happening.
    auto disposing = std::async(std::launch::async, [&] { engine->Dispose(); });
    bool refused = false;
    // Posts quotes until one is refused, which shows that Dispose has taken effect. Releasing the
    // subscriber earlier would let the worker serve the queued flush before the engine was
    // disposed.
    for (auto until = std::chrono::steady_clock::now() + 10s; !refused && std::chrono::steady_clock::now() < until;) {
        try {
            engine->PostQuote(1, 2);
            std::this_thread::yield();
        } catch (const vc::core::common::ObjectDisposedError&) {
            refused = true;
        }
    }
    ASSERT_TRUE(refused);
    release.set_value();
    ASSERT_EQ(disposing.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(held.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(held.get()->Revision, 1);
    ASSERT_EQ(queued.wait_for(10s), std::future_status::ready);
    EXPECT_THROW(queued.get(), vc::core::common::OperationCanceledError);
}

TEST_F(ChartEngineTest, PoisonedInputsAreSkippedAndLaterTicksStillPublish) {
    auto engine = NewEngine(ChartEngine::DefaultPublishIntervalMs, Timeframes::H1);
    PublishedLog log(*engine);
    // If this trade opened a candle, the trades at T0 that follow would lie before the forming one
    // and be dropped as late.
    engine->PostTick(Trade(1e15, 5000));  // finite, but beyond the session calendar of an hourly chart
    // The bad trade sits between two good ones: the batch must go on after it, giving two trades
    // and a last price of 5002.
    engine->PostTicks(Batch({Trade(T0 + 10, 5000), Trade(1e15, 5001), Trade(T0 + 20, 5002)}));
    const auto first = Flushed(*engine);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->Candles.Count(), 1);
    EXPECT_EQ(first->Candles[0].TradeCount(), 2);
    EXPECT_EQ(first->LastPrice, 5002);

    engine->PostTick(Trade(T0 + 30, 5003));
    // Uses the timer instead of a flush, to show that ordinary publishing still works after the
    // skipped inputs.
    clock->Advance(33ms);
    const auto later = log.Await(2);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->Candles[0].TradeCount(), 3);
}

TEST_F(ChartEngineTest, FailingSubscriberDoesNotStopPublishing) {
    auto engine = NewEngine();
    // Connected before the log, so its exception must neither keep the snapshot from the
    // subscriber after it nor stop the timed publish that follows.
    engine->Published.connect([](const ChartEngine::SnapshotPtr&) { throw std::runtime_error("fallo del suscriptor"); });
    PublishedLog log(*engine);
    ASSERT_TRUE(Flushed(*engine));
    engine->PostTick(Trade(T0, 5000));
    clock->Advance(33ms);
    const auto later = log.Await(2);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->Revision, 2);
}

}  // namespace

}  // namespace chart_engine_test
