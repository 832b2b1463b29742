/*
 * Tests how trades are gathered into footprint candles: snapping prices to the tick grid, deciding
 * the aggressor's side, opening candles by timeframe and combining live candles with history,
 * recorded and missing ones. The first tests work through single rules with numbers that can be
 * checked by hand. RefCandle and RefAggregator then state the same rules in a slow, direct form,
 * and the last test feeds one random stream to both and compares them with Difference after each
 * tick. A change to a rule therefore has to be made in the reference as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Market/FootprintAggregator.h"
#include "Core/Market/PriceMath.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::market;
using vc::core::common::ArgumentOutOfRangeError;
using vc::core::common::InvalidOperationError;

namespace {

constexpr double T0 = 1718000000;  // 2024-06-10 06:13:20 UTC, a Monday; a multiple of 300 minus 200

// Without quotes the side of the trade can come only from the previous price and side, which is
// how the tests reach that rule.
Tick Trade(double t, double price, double size = 1, std::optional<double> bid = {}, std::optional<double> ask = {}) {
    return Tick{t, price, size, bid, ask};
}

// A bar as a history source gives it: open equals close, the range is one point either way, and
// there is a bar volume but no volume by price. Bar(T0, 100, 1200) spans 99 to 101.
FootprintCandle Bar(double openTime, double close, double barVolume = 0) {
    FootprintCandle candle(openTime, close, close + 1, close - 1, close, 0.25);
    candle.SetBarVolume(barVolume);
    return candle;
}

// Comparing the whole list checks the order, the absence of duplicates and the absence of extra
// candles at once.
std::vector<double> OpenTimes(const FootprintAggregator& aggregator) {
    std::vector<double> times;
    for (const FootprintCandle& c : aggregator.Candles()) times.push_back(c.OpenTime());
    return times;
}

TEST(FootprintAggregatorTest, ClassifiesTheAggressor) {
    struct Case {
        const char* name;
        std::vector<Tick> before;  // ticks added first
        Tick tick;
        bool isBuy;
    };
    // The ask is tested first, then the bid, then the change from the previous price, then the
    // previous side. In the first case 100 is both at the ask of 100 and under the bid of 100.5,
    // and the ask wins. In the snapped cases the raw 100.1 would pass 100.05, but the snapped 100
    // does not, so both are sells.
    const Case cases[] = {
        {"at the ask, even with a crossed quote", {}, Trade(T0, 100, 1, 100.5, 100), true},
        {"above the ask", {}, Trade(T0, 100.5, 1, 99, 100), true},
        {"at the bid", {}, Trade(T0, 99, 1, 99, 100), false},
        {"below the bid", {Trade(T0, 98, 1)}, Trade(T0, 98.5, 1, 99, 100), false},
        {"between quotes on a fresh aggregator", {}, Trade(T0, 99.5, 1, 99, 100), true},
        {"between quotes at the previous price takes its side",
         {Trade(T0, 99.5, 1, 99.5, 100)}, Trade(T0, 99.5, 1, 99, 100), false},
        {"no quotes, higher", {Trade(T0, 100, 1, 100, 101)}, Trade(T0, 100.25), true},
        {"no quotes, lower", {Trade(T0, 100, 1, 99, 100)}, Trade(T0, 99.75), false},
        {"no quotes, unchanged", {Trade(T0, 100, 1, 100, 101)}, Trade(T0, 100), false},
        // 100.1 snaps to 100, which is compared with the quote as carried.
        {"snapped price below an unsnapped ask", {Trade(T0, 101)}, Trade(T0, 100.1, 1, {}, 100.05), false},
        {"snapped price at or below an unsnapped bid", {Trade(T0, 99)}, Trade(T0, 100.1, 1, 100.05, {}), false},
    };
    for (const Case& c : cases) {
        // A new aggregator for each case, since the previous price and side would otherwise carry
        // over and change the result.
        FootprintAggregator aggregator(0.25, Timeframes::M1);
        for (const Tick& t : c.before) aggregator.AddTick(t);
        aggregator.AddTick(c.tick);
        EXPECT_EQ(aggregator.LastSideIsBuy(), c.isBuy) << c.name;
        const PriceLevel* level = aggregator.Candles().back().LevelAt(c.tick.Price);
        ASSERT_NE(level, nullptr) << c.name;
        // Where earlier ticks share the level, they are on the same side as the tested one, so the
        // whole level must be on that side.
        EXPECT_EQ(c.isBuy ? level->BuyVolume : level->SellVolume, c.before.empty() ? 1 : level->TotalVolume())
            << c.name;
    }
}

TEST(FootprintAggregatorTest, ContinueClassificationFromSetsTheTickRuleState) {
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    // Sets the previous price and side without touching a candle, so the revision stays at 0.
    aggregator.ContinueClassificationFrom(100.0, false);
    EXPECT_EQ(aggregator.Revision(), 0);
    aggregator.AddTick(Trade(T0, 100));
    EXPECT_FALSE(aggregator.LastSideIsBuy());  // unchanged price: previous side
    aggregator.ContinueClassificationFrom(std::nullopt, true);
    aggregator.AddTick(Trade(T0, 99));  // no previous price: previous side
    EXPECT_TRUE(aggregator.LastSideIsBuy());
}

TEST(FootprintAggregatorTest, BucketsTicksIntoCandles) {
    FootprintAggregator aggregator(0.25, Timeframes::M5);
    const double open = 1718000100;  // a multiple of 300
    // In ticks of 0.25, 100.1 is 400.4 and snaps to 100, 100.6 is 402.4 and snaps to 100.5, and
    // 99.9 is 399.6 and snaps up to 100. That is why the low stays at 100.
    aggregator.AddTick(Trade(open + 10, 100.1, 2));
    aggregator.AddTick(Trade(open + 20, 100.6, 3));
    aggregator.AddTick(Trade(open + 299.5, 99.9, 1));
    ASSERT_EQ(aggregator.Candles().size(), 1u);
    const FootprintCandle& first = aggregator.Candles()[0];
    EXPECT_EQ(first.OpenTime(), open);
    EXPECT_EQ(first.Open(), 100);  // snapped
    EXPECT_EQ(first.High(), 100.5);
    EXPECT_EQ(first.Low(), 100);
    EXPECT_EQ(first.Close(), 100);
    EXPECT_EQ(first.TotalVolume(), 6);
    EXPECT_EQ(aggregator.LastPrice(), 100.0);

    // Exactly 300 seconds after the open belongs to the next candle: a candle includes its open
    // time and excludes its close.
    aggregator.AddTick(Trade(open + 300, 101.1, 1));
    ASSERT_EQ(aggregator.Candles().size(), 2u);
    const FootprintCandle& second = aggregator.Candles()[1];
    EXPECT_EQ(second.OpenTime(), open + 300);
    // A new candle starts from its own first trade, not from the close of the one before.
    for (const double p : {second.Open(), second.High(), second.Low(), second.Close()}) EXPECT_EQ(p, 101);
    // One step for each tick accepted, whether or not it opened a candle.
    EXPECT_EQ(aggregator.Revision(), 4);

    // A gap leaves no candle behind.
    aggregator.AddTick(Trade(open + 1000, 101));
    // 1000 seconds after the open lies in the window from 900 to 1200; the empty window at 600 is
    // skipped.
    EXPECT_EQ(OpenTimes(aggregator), (std::vector<double>{open, open + 300, open + 900}));
}

TEST(FootprintAggregatorTest, RefusedTicksChangeNothing) {
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    // A buy at the ask. Had any of the ticks refused below been taken in, the side, the last price
    // or the low would no longer match.
    aggregator.AddTick(Trade(T0 + 60, 100, 1, 99.75, 100));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // T0 is 20 seconds into its minute, so this tick belongs to the candle before the forming one.
    EXPECT_THROW(aggregator.AddTick(Trade(T0, 99)), InvalidOperationError);
    EXPECT_THROW(aggregator.AddTick(Trade(nan, 99)), ArgumentOutOfRangeError);
    EXPECT_THROW(aggregator.AddTick(Trade(T0 + 61, inf)), ArgumentOutOfRangeError);
    EXPECT_THROW(aggregator.AddTick(Trade(T0 + 61, 99, nan)), ArgumentOutOfRangeError);
    try {
        aggregator.AddTick(Trade(T0, 99));
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Tick fuera de orden: pertenece a una vela ya cerrada");
    }
    EXPECT_EQ(aggregator.Revision(), 1);
    EXPECT_EQ(aggregator.LastPrice(), 100.0);
    EXPECT_TRUE(aggregator.LastSideIsBuy());
    ASSERT_EQ(aggregator.Candles().size(), 1u);
    EXPECT_EQ(aggregator.Candles()[0].TradeCount(), 1);
    EXPECT_EQ(aggregator.Candles()[0].Low(), 100);
}

// The aggregator remembers the forming candle's [open, close) window instead of asking the
// timeframe per tick; every tick must still land in the candle Timeframe::OpenTime names.
TEST(FootprintAggregatorTest, CandleWindowsAgreeWithOpenTime) {
    // Streams across both 2024 DST changes in New York, session opens and week ends.
    const double starts[] = {1710000000, 1730500000, 1718000000};
    // Each timeframe runs over each start with the same seed, so a failure can be repeated from
    // the code and time it prints.
    for (const Timeframe* tf : Timeframes::Table) {
        for (const double start : starts) {
            SCOPED_TRACE(std::string(tf->Code));
            FootprintAggregator aggregator(0.25, *tf);
            std::mt19937 rng(11);
            // Half of the draws are ordinary steps of 1 to 25 seconds; the other half are jumps
            // chosen to land on or near the edges of a window.
            std::uniform_int_distribution<int> kind(0, 9);
            double t = start;
            for (int n = 0; n < 4000; ++n) {
                switch (kind(rng)) {
                    case 0: t += tf->Seconds * 0.37; break;
                    case 1: t += 3600 * 7.5; break;
                    case 2: t = tf->OpenTime(t) + tf->Seconds; break;          // nominal boundary
                    // The last representable instant before t + 60. When that sum is a boundary,
                    // the tick must still fall in the earlier candle.
                    case 3: t = std::nextafter(t + 60, 0.0); break;
                    case 4: t = std::ceil(t / 3600) * 3600; break;             // on the hour
                    default: t += 1 + n % 97 * 0.25; break;
                }
                aggregator.AddTick(Trade(t, 100 + n % 9));
                // The expected value asks the timeframe afresh for each tick, so a remembered
                // window that has gone stale shows up at once.
                ASSERT_EQ(aggregator.Candles().back().OpenTime(), tf->OpenTime(t)) << std::to_string(t);
            }
        }
    }
}

TEST(FootprintAggregatorTest, LoadHistoryBeforeAnyTickReplacesTheList) {
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    std::vector<FootprintCandle> seed;
    seed.push_back(Bar(T0 - 600, 50));
    // A candle filled in this way does not count as live, so the history loaded next replaces it.
    EXPECT_EQ(aggregator.FillMissingCandles(std::move(seed)), 1);
    std::vector<FootprintCandle> history;
    history.push_back(Bar(T0 - 120, 101));
    history.push_back(Bar(T0 - 60, 102));
    aggregator.LoadHistory(std::move(history));
    EXPECT_EQ(OpenTimes(aggregator), (std::vector<double>{T0 - 120, T0 - 60}));
    // With no trade yet, the last close of the history becomes the previous price. The trade at
    // 101.75 below is under 102 and so counts as a sell.
    EXPECT_EQ(aggregator.LastPrice(), 102.0);
    EXPECT_EQ(aggregator.Revision(), 2);
    // The first live tick is classified against the last history close.
    aggregator.AddTick(Trade(T0 + 1, 101.75));
    EXPECT_FALSE(aggregator.LastSideIsBuy());
}

TEST(FootprintAggregatorTest, LoadHistoryKeepsLiveCandles) {
    const double m = 1718000040;  // a multiple of 60
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    std::vector<FootprintCandle> gap;
    gap.push_back(Bar(m - 300, 90));  // taken in before the first tick
    aggregator.FillMissingCandles(std::move(gap));
    aggregator.AddTick(Trade(m + 5, 100));
    aggregator.AddTick(Trade(m + 65, 100.25));
    const int revision = aggregator.Revision();

    std::vector<FootprintCandle> history;
    // Covers three minutes before the first live candle and both live minutes. The last two bars
    // must give way to the live candles.
    for (int i = -3; i <= 1; ++i) history.push_back(Bar(m + i * 60, 80 + i, 500));
    aggregator.LoadHistory(std::move(history));
    // The candle at m - 300 has gone: it lies before the first live one and so belongs to the part
    // that a new history replaces.
    EXPECT_EQ(OpenTimes(aggregator), (std::vector<double>{m - 180, m - 120, m - 60, m, m + 60}));
    EXPECT_EQ(aggregator.Candles()[2].BarVolume(), 500);  // history
    EXPECT_EQ(aggregator.Candles()[3].BarVolume(), 0);    // live candle kept, history bar dropped
    EXPECT_EQ(aggregator.Candles()[3].TotalVolume(), 1);
    // The price of the last trade stays; the history's closes, 77 to 81, do not replace it.
    EXPECT_EQ(aggregator.LastPrice(), 100.25);
    EXPECT_EQ(aggregator.Revision(), revision + 1);

    // An empty history still replaces the old one, so just the live candles remain, and the
    // revision still goes up.
    aggregator.LoadHistory({});
    EXPECT_EQ(OpenTimes(aggregator), (std::vector<double>{m, m + 60}));
    EXPECT_EQ(aggregator.Revision(), revision + 2);
}

TEST(FootprintAggregatorTest, LoadHistoryKeepsTheFirstOfARepeatedOpenTime) {
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    std::vector<FootprintCandle> history;
    // Two bars with one open time: the close of 10 below shows that the first is kept and the
    // second ignored.
    history.push_back(Bar(T0, 10));
    history.push_back(Bar(T0, 20));
    history.push_back(Bar(T0 + 60, 30));
    aggregator.LoadHistory(std::move(history));
    ASSERT_EQ(aggregator.Candles().size(), 2u);
    EXPECT_EQ(aggregator.Candles()[0].Close(), 10);
}

TEST(FootprintAggregatorTest, FillMissingCandlesInsertsOnlyNewOpenTimes) {
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    std::vector<FootprintCandle> history;
    history.push_back(Bar(T0, 10));
    history.push_back(Bar(T0 + 120, 12));
    aggregator.LoadHistory(std::move(history));
    const int revision = aggregator.Revision();

    std::vector<FootprintCandle> known;
    known.push_back(Bar(T0 + 120, 99));
    // Nothing new was inserted, so the count is 0, the revision does not move and the candle held
    // keeps its own figures.
    EXPECT_EQ(aggregator.FillMissingCandles(std::move(known)), 0);
    EXPECT_EQ(aggregator.Revision(), revision);
    EXPECT_EQ(aggregator.Candles()[1].Close(), 12);

    // Out of order on purpose, with one open time already held and one repeated. Three of the five
    // are inserted, and the list ends up sorted.
    std::vector<FootprintCandle> fresh;
    fresh.push_back(Bar(T0 + 180, 13));
    fresh.push_back(Bar(T0, 99));
    fresh.push_back(Bar(T0 + 60, 11));
    fresh.push_back(Bar(T0 - 60, 9));
    fresh.push_back(Bar(T0 - 60, 8));  // repeated: the first is kept
    EXPECT_EQ(aggregator.FillMissingCandles(std::move(fresh)), 3);
    EXPECT_EQ(OpenTimes(aggregator), (std::vector<double>{T0 - 60, T0, T0 + 60, T0 + 120, T0 + 180}));
    EXPECT_EQ(aggregator.Candles()[0].Close(), 9);
    EXPECT_EQ(aggregator.Candles()[1].Close(), 10);
    // The batch counts as one change, however many candles it adds.
    EXPECT_EQ(aggregator.Revision(), revision + 1);
}

TEST(FootprintAggregatorTest, MergeRecordedCandlesIntoHistoryBars) {
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    std::vector<FootprintCandle> history;
    history.push_back(Bar(T0, 100, 1200));  // 99..101
    history.push_back(Bar(T0 + 60, 100, 800));
    aggregator.LoadHistory(std::move(history));
    const int revision = aggregator.Revision();

    // Tick 400 is the price 100 and 401 is 100.25. The range reaches beyond the history bar's 99
    // to 101 at both ends.
    FootprintCandle recorded(T0, 100.5, 102, 98.5, 100.25, 0.25);
    recorded.AddVolume(400, 700, true);
    recorded.AddVolume(401, 600, false);
    FootprintCandle small(T0 + 60, 100, 100.5, 99.5, 100, 0.25);
    small.AddVolume(400, 10, true);
    FootprintCandle extra(T0 + 240, 90, 91, 89, 90, 0.25);
    extra.AddVolume(360, 5, false);
    FootprintCandle extraAgain(T0 + 240, 95, 96, 88, 95, 0.25);
    extraAgain.AddVolume(361, 7, true);
    FootprintCandle before(T0 - 60, 90, 91, 89, 90, 0.25);

    // The two candles at T0 + 240 have no bar to join, so the second must find the first, which
    // came in with the same batch. The earliest candle is put last to check the sorting.
    std::vector<FootprintCandle> batch;
    batch.push_back(std::move(recorded));
    batch.push_back(std::move(extra));
    batch.push_back(std::move(small));
    batch.push_back(std::move(extraAgain));
    batch.push_back(std::move(before));
    aggregator.MergeRecordedCandles(std::move(batch));

    EXPECT_EQ(OpenTimes(aggregator), (std::vector<double>{T0 - 60, T0, T0 + 60, T0 + 240}));
    const FootprintCandle& bar = aggregator.Candles()[1];
    // Open and close stay those of the bar; the recorded candle adds its extremes and its volume
    // by price.
    EXPECT_EQ(bar.Open(), 100);
    EXPECT_EQ(bar.Close(), 100);
    EXPECT_EQ(bar.High(), 102);  // widened
    EXPECT_EQ(bar.Low(), 98.5);
    EXPECT_EQ(bar.BarVolume(), 1200);
    EXPECT_EQ(bar.TotalVolume(), 1300);
    // The larger of the two volumes is shown: 700 + 600 recorded against a bar volume of 1200. In
    // the quiet candle the bar's 800 wins over 10.
    EXPECT_EQ(bar.ShownVolume(), 1300);
    EXPECT_EQ(bar.Delta(), 100);
    EXPECT_EQ(bar.TradeCount(), 2);
    EXPECT_EQ(bar.PointOfControlTicks(), 400);
    EXPECT_EQ(bar.TopTrades().size(), 2u);
    const FootprintCandle& quiet = aggregator.Candles()[2];
    EXPECT_EQ(quiet.ShownVolume(), 800);  // bar volume still larger
    EXPECT_EQ(quiet.High(), 101);         // the recorded extremes are inside
    EXPECT_EQ(quiet.Low(), 99);
    // The first one keeps its close of 90, the range grows to 88 and 96, and the volumes add up to
    // 5 + 7.
    const FootprintCandle& merged = aggregator.Candles()[3];  // second recorded merged into the first
    EXPECT_EQ(merged.Close(), 90);
    EXPECT_EQ(merged.High(), 96);
    EXPECT_EQ(merged.Low(), 88);
    EXPECT_EQ(merged.TotalVolume(), 12);
    EXPECT_EQ(aggregator.Revision(), revision + 1);

    aggregator.MergeRecordedCandles({});
    // Merging counts as a change even with an empty batch, unlike filling in candles that are
    // already held.
    EXPECT_EQ(aggregator.Revision(), revision + 2);
}

TEST(FootprintAggregatorTest, LiveTicksExtendMergedCandles) {
    const double m = 1718000040;
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    std::vector<FootprintCandle> recorded;
    FootprintCandle candle(m, 100, 100, 95, 97.5, 0.25);
    // Ticks 380 to 399 are the prices 95 to 99.75, with a volume of 1 at each.
    for (int i = 0; i < 20; ++i) candle.AddVolume(380 + i, 1, i % 2 == 0);  // enough levels to be indexed
    recorded.push_back(std::move(candle));
    aggregator.MergeRecordedCandles(std::move(recorded));
    // The prices run over ticks 380 to 409 and begin again at i = 30. Twenty levels already exist
    // and ten are new, which makes 30. Price 95 is traded at i = 0 and i = 30, adding 4 to its
    // recorded 1.
    for (int i = 0; i < 40; ++i) aggregator.AddTick(Trade(m + 1 + i, 95 + (i % 30) * 0.25, 2));
    const FootprintCandle& last = aggregator.Candles().back();
    EXPECT_EQ(aggregator.Candles().size(), 1u);
    EXPECT_EQ(last.Levels().Count(), 30);
    EXPECT_EQ(last.TotalVolume(), 20 + 80);
    EXPECT_EQ(last.LevelAt(95)->TotalVolume(), 1 + 4);
}

// The aggregation rules written out plainly (linear level search, a sorted list of top trades, the
// open time asked per tick), to hold the aggregator's shortcuts to.
struct RefCandle {
    struct Level {
        std::int32_t Ticks;
        double Buy = 0;
        double Sell = 0;
    };
    double OpenTime, Open, High, Low, Close;
    std::vector<Level> Levels;
    double TotalVolume = 0, Delta = 0, Peak = 0, TradeSizeSum = 0;
    std::optional<std::int32_t> Poc;
    std::int32_t TradeCount = 0;
    std::vector<TopTrade> Top;

    // New levels go at the end, so they stay in the order they were first traded, and Difference
    // compares them in that order. The reference returned holds until the next level is added.
    Level& LevelOf(std::int32_t ticks) {
        for (Level& level : Levels)
            if (level.Ticks == ticks) return level;
        return Levels.emplace_back(Level{ticks});
    }
    // Just a strictly larger volume moves the point of control: a tie leaves it at the level that
    // got there first, and a zero-size trade in an empty candle sets none.
    void NotePeak(const Level& level, std::int32_t ticks) {
        if (level.Sell + level.Buy > Peak) Peak = level.Sell + level.Buy, Poc = ticks;
    }
    // The sort is stable, so among equal sizes the earlier trade stays ahead, and the cut to eight
    // drops the later ones.
    void SortTop() {
        std::stable_sort(Top.begin(), Top.end(), [](const TopTrade& a, const TopTrade& b) { return a.Size > b.Size; });
        if (Top.size() > 8) Top.resize(8);
    }
    // Leaves the open, high, low and close alone; the caller updates the prices.
    void AddVolume(std::int32_t ticks, double size, bool isBuy) {
        TradeCount += 1;
        TradeSizeSum += size;
        // Once eight are held, a trade must be larger than the smallest of them; an equal one does
        // not get in.
        if (Top.size() < 8 || size > Top.back().Size) {
            Top.push_back(TopTrade(ticks, size, isBuy));
            SortTop();
        }
        Level& level = LevelOf(ticks);
        if (isBuy) level.Buy += size, Delta += size;
        else level.Sell += size, Delta -= size;
        TotalVolume += size;
        NotePeak(level, ticks);
    }
    // The candle's own top trades go before the other's, so they win ties. The peak is checked
    // after each level is added, in the other candle's order. High and low are left to the caller.
    void MergeLevelsFrom(const RefCandle& other) {
        TradeCount += other.TradeCount;
        TradeSizeSum += other.TradeSizeSum;
        Top.insert(Top.end(), other.Top.begin(), other.Top.end());
        SortTop();
        for (const Level& l : other.Levels) {
            Level& level = LevelOf(l.Ticks);
            level.Buy += l.Buy;
            level.Sell += l.Sell;
            Delta += l.Buy - l.Sell;
            TotalVolume += l.Buy + l.Sell;
            NotePeak(level, l.Ticks);
        }
    }
};

struct RefAggregator {
    // These first two are given on creation; the rest is state that starts empty, with the side
    // starting as a buy.
    double TickSize;
    const Timeframe& Frame;
    std::vector<RefCandle> Candles;
    std::int32_t Revision = 0;
    std::optional<double> PreviousPrice;
    bool PreviousSideIsBuy = true;
    // The open time of the first accepted tick. LoadHistory keeps the candles from here on and
    // replaces those before it.
    std::optional<double> FirstLiveOpenTime;

    // False when the tick is refused.
    bool AddTick(const Tick& tick) {
        // Checked before anything is changed, so that a refused tick leaves no trace; the late
        // tick below is also refused before a candle is added.
        if (!std::isfinite(tick.Timestamp) || !std::isfinite(tick.Price) || !std::isfinite(tick.Size)) return false;
        const std::int32_t ticks = PriceMath::PriceToTicks(tick.Price, TickSize);
        const double price = PriceMath::TicksToPrice(ticks, TickSize);
        const double openTime = Frame.OpenTime(tick.Timestamp);
        if (Candles.empty() || Candles.back().OpenTime != openTime) {
            if (!Candles.empty() && openTime < Candles.back().OpenTime) return false;
            Candles.push_back(RefCandle{openTime, price, price, price, price});
        }
        if (!FirstLiveOpenTime) FirstLiveOpenTime = openTime;
        bool isBuy;
        // The snapped price is compared with the quotes as they came, which may lie between ticks.
        if (tick.Ask && price >= *tick.Ask) isBuy = true;
        else if (tick.Bid && price <= *tick.Bid) isBuy = false;
        else if (PreviousPrice && price != *PreviousPrice) isBuy = price > *PreviousPrice;
        else isBuy = PreviousSideIsBuy;
        RefCandle& candle = Candles.back();
        candle.AddVolume(ticks, tick.Size, isBuy);
        candle.High = std::max(candle.High, price);
        candle.Low = std::min(candle.Low, price);
        candle.Close = price;
        PreviousPrice = price;
        PreviousSideIsBuy = isBuy;
        Revision += 1;
        return true;
    }

    void SortCandles() {
        std::stable_sort(Candles.begin(), Candles.end(), [](const RefCandle& a, const RefCandle& b) { return a.OpenTime < b.OpenTime; });
    }
    auto Find(double openTime) {
        return std::find_if(Candles.begin(), Candles.end(), [&](const RefCandle& c) { return c.OpenTime == openTime; });
    }

    // Without a live tick the limit is infinite: the history is taken whatever its time, and the
    // loop keeps none of the old candles. Afterwards, a history candle at or past the first live
    // open time is ignored.
    void LoadHistory(const RefCandle& history) {
        std::vector<RefCandle> list;
        if (history.OpenTime < FirstLiveOpenTime.value_or(std::numeric_limits<double>::infinity())) list.push_back(history);
        for (const RefCandle& c : Candles)
            if (FirstLiveOpenTime && c.OpenTime >= *FirstLiveOpenTime) list.push_back(c);
        Candles = list;
        // Seeds the previous price just when there is none yet, so a history loaded later cannot
        // change how the next trade is classified.
        if (!Candles.empty() && !PreviousPrice) PreviousPrice = Candles.back().Close;
        Revision += 1;
    }

    void FillMissingCandle(const RefCandle& fresh) {
        if (Find(fresh.OpenTime) != Candles.end()) return;
        Candles.push_back(fresh);
        SortCandles();
        Revision += 1;
    }

    // Sorting can wait until the end because Find looks through the whole list. A second candle
    // with the same open time therefore meets the one just appended and is merged into it.
    void MergeRecordedCandles(const std::vector<RefCandle>& recorded) {
        bool appended = false;
        for (const RefCandle& r : recorded) {
            const auto found = Find(r.OpenTime);
            if (found == Candles.end()) {
                Candles.push_back(r);
                appended = true;
                continue;
            }
            found->MergeLevelsFrom(r);
            found->High = std::max(found->High, r.High);
            found->Low = std::min(found->Low, r.Low);
        }
        if (appended) SortCandles();
        Revision += 1;
    }
};

// The first field in which the candle differs from the reference, or "".
std::string Difference(const FootprintCandle& c, const RefCandle& r) {
    std::ostringstream out;
    // Seventeen digits tell any two different doubles apart, so a tiny difference does not print
    // as two equal numbers.
    out.precision(17);
    auto field = [&](const char* name, const auto& actual, const auto& expected) {
        // Writes just while the text is empty, so the first difference found is the one reported.
        if (out.tellp() == 0 && !(actual == expected)) out << name << ": " << actual << " != " << expected;
    };
    field("OpenTime", c.OpenTime(), r.OpenTime);
    field("Open", c.Open(), r.Open);
    field("High", c.High(), r.High);
    field("Low", c.Low(), r.Low);
    field("Close", c.Close(), r.Close);
    // The candles compared here come from trades or recorded volumes, and none has its bar volume
    // set.
    field("BarVolume", c.BarVolume(), 0.0);
    field("TotalVolume", c.TotalVolume(), r.TotalVolume);
    field("Delta", c.Delta(), r.Delta);
    field("PeakLevelVolume", c.PeakLevelVolume(), r.Peak);
    field("PointOfControlTicks", c.PointOfControlTicks().value_or(-1), r.Poc.value_or(-1));
    // Tells an absent point of control from one that really is at tick -1, which the line above
    // would take as equal.
    field("has PointOfControlTicks", c.PointOfControlTicks().has_value(), r.Poc.has_value());
    field("TradeCount", c.TradeCount(), r.TradeCount);
    field("TradeSizeSum", c.TradeSizeSum(), r.TradeSizeSum);
    field("level count", c.Levels().Count(), static_cast<int>(r.Levels.size()));
    // When the level counts differ, the text is no longer empty and the loop does not start, so it
    // cannot read past the reference's levels. The loop over the top trades relies on the same
    // check.
    for (int i = 0; out.tellp() == 0 && i < c.Levels().Count(); ++i) {
        field("level ticks", c.Levels().TicksAt(i), r.Levels[i].Ticks);
        field("level buy", c.Levels().At(i).BuyVolume, r.Levels[i].Buy);
        field("level sell", c.Levels().At(i).SellVolume, r.Levels[i].Sell);
    }
    const TopTradeList top = c.TopTrades();
    field("top trade count", top.size(), r.Top.size());
    for (std::size_t i = 0; out.tellp() == 0 && i < top.size(); ++i) {
        field("top ticks", top[i].PriceTicks, r.Top[i].PriceTicks);
        field("top size", top[i].Size, r.Top[i].Size);
        field("top side", top[i].IsBuy, r.Top[i].IsBuy);
    }
    return out.str();
}

// A seeded stream of trades as feeds deliver them: prices on and off the tick grid (halves
// included) and repeated, quotes missing, one-sided, locked and crossed, zero and fractional sizes,
// bursts at one time, gaps, ticks from earlier candles and a few non-finite values; now and then a
// candle at the forming candle's open time, after it or before it comes in as a recorded, missing
// or history candle.
TEST(FootprintAggregatorTest, MatchesTheRulesOnARandomStream) {
    struct Case {
        double tickSize;
        const Timeframe* frame;
        std::uint32_t seed;
    };
    const Case cases[] = {{0.25, &Timeframes::M1, 1}, {0.25, &Timeframes::M5, 2}, {0.1, &Timeframes::M15, 3},
                          {0.01, &Timeframes::H4, 4}, {5, &Timeframes::D1, 5}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.frame->Code));
        const double tick = c.tickSize;
        FootprintAggregator aggregator(tick, *c.frame);
        RefAggregator reference{tick, *c.frame};
        std::mt19937_64 rng(c.seed);
        auto unit = [&] { return std::uniform_real_distribution<double>(0, 1)(rng); };
        // Gives a whole number from 0 to n - 1.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        double t = 1709900000;  // across the March 2024 change to daylight saving time in New York
        std::int64_t walk = 40000;
        double raw = walk * tick;
        for (int n = 0; n < 12000; ++n) {
            const int step = pick(100);
            // Out of 100 steps about 30 keep the time and 69 advance by up to a twentieth of a
            // candle: at most 3 seconds for M1. The one left skips one to five whole candles.
            if (step >= 30 && step < 99) t += unit() * c.frame->Seconds / 20;  // else a burst at one time
            else if (step == 99) t += c.frame->Seconds * (1 + pick(5));        // a gap
            walk += pick(3) - 1;
            // Of twenty, ten are on the grid, four are up to half a tick off it, one is exactly
            // halfway between two ticks and five repeat the last price.
            const int kind = pick(20);
            if (kind < 10) raw = walk * tick;
            else if (kind < 14) raw = (walk + unit() - 0.5) * tick;
            else if (kind < 15) raw = (walk + 0.5) * tick;
            // otherwise the previous raw price again
            Tick trade{t, raw, static_cast<double>(1 + pick(5)), {}, {}};
            // Of twenty, two are zero, three are quarters from 0.25 to 3, one is a large trade of
            // 20 to 219 and the rest keep their 1 to 5.
            const int size = pick(20);
            if (size < 2) trade.Size = 0;
            else if (size < 5) trade.Size = 0.25 * (1 + pick(12));
            else if (size < 6) trade.Size = 20 + pick(200);
            const double snapped = PriceMath::SnapToTick(raw, tick);
            // Bid and ask are drawn separately, each up to one tick from the price in half-tick
            // steps, and each is missing one time in four. Locked and crossed quotes come out of
            // this by themselves.
            if (pick(4) > 0) trade.Bid = snapped + tick * (pick(5) - 2) * 0.5;
            if (pick(4) > 0) trade.Ask = snapped + tick * (pick(5) - 2) * 0.5;
            // Changes this trade alone, not t, so the stream goes on from where it was. The trade
            // may still fall within the forming candle and be accepted.
            if (pick(100) == 0) trade.Timestamp = t - unit() * 2 * c.frame->Seconds;  // maybe an earlier candle
            if (pick(500) == 0) (pick(2) ? trade.Price : trade.Size) = pick(2) ? nan : -std::numeric_limits<double>::infinity();

            // Reports a refusal as an outcome, which can be compared with the reference's false
            // without catching exceptions.
            const auto outcome = aggregator.TryAddTick(trade);
            const bool accepted = reference.AddTick(trade);
            ASSERT_EQ(outcome == FootprintAggregator::TickOutcome::Added, accepted) << "tick " << n;
            ASSERT_EQ(aggregator.LastPrice(), reference.PreviousPrice) << "tick " << n;
            ASSERT_EQ(aggregator.LastSideIsBuy(), reference.PreviousSideIsBuy) << "tick " << n;
            ASSERT_EQ(aggregator.Revision(), reference.Revision) << "tick " << n;
            ASSERT_EQ(aggregator.Candles().size(), reference.Candles.size()) << "tick " << n;
            // Just the last candle is compared after each tick, to keep the run short; the whole
            // list is compared at the end.
            if (!reference.Candles.empty())
                ASSERT_EQ(Difference(aggregator.Candles().back(), reference.Candles.back()), "") << "tick " << n;

            if (n % 1000 == 999 && !reference.Candles.empty()) {
                const double forming = reference.Candles.back().OpenTime;
                // One time in three each: the forming candle, the next one or one before. A candle
                // added after the forming one becomes the last, so ticks are refused until the
                // time reaches it.
                const double openTime = pick(3) == 0 ? forming : pick(2) ? c.frame->NextOpenTime(forming) : forming - c.frame->Seconds;
                FootprintCandle recorded(openTime, snapped, snapped + 4 * tick, snapped - 4 * tick, snapped, tick);
                RefCandle expected{openTime, snapped, snapped + 4 * tick, snapped - 4 * tick, snapped};
                // The same thirty trades go into both candles. Their ticks, from walk - 15 to walk
                // + 24, may lie outside the high and low given above, which adding volume does not
                // change in the reference.
                for (int i = 0; i < 30; ++i) {
                    const auto ticks = static_cast<std::int32_t>(walk - 15 + pick(40));
                    const double volume = 1 + pick(9);
                    const bool isBuy = pick(2) == 1;
                    recorded.AddVolume(ticks, volume, isBuy);
                    expected.AddVolume(ticks, volume, isBuy);
                }
                std::vector<FootprintCandle> batch;
                batch.push_back(std::move(recorded));
                switch (pick(3)) {
                    case 0:
                        aggregator.MergeRecordedCandles(std::move(batch));
                        reference.MergeRecordedCandles({expected});
                        break;
                    case 1:
                        aggregator.FillMissingCandles(std::move(batch));
                        reference.FillMissingCandle(expected);
                        break;
                    default:
                        aggregator.LoadHistory(std::move(batch));
                        reference.LoadHistory(expected);
                }
            }
        }
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(aggregator.Candles().size(), reference.Candles.size());
        for (std::size_t i = 0; i < reference.Candles.size(); ++i)
            EXPECT_EQ(Difference(aggregator.Candles()[i], reference.Candles[i]), "") << "candle " << i;
    }
}

}  // namespace
