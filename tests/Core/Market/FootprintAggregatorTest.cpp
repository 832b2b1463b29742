#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Market/FootprintAggregator.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::market;
using vc::core::common::ArgumentOutOfRangeError;
using vc::core::common::InvalidOperationError;

namespace {

constexpr double T0 = 1718000000;  // 2024-06-10 06:13:20 UTC, a Monday; a multiple of 300 minus 200

Tick Trade(double t, double price, double size = 1, std::optional<double> bid = {}, std::optional<double> ask = {}) {
    return Tick{t, price, size, bid, ask};
}

FootprintCandle Bar(double openTime, double close, double barVolume = 0) {
    FootprintCandle candle(openTime, close, close + 1, close - 1, close, 0.25);
    candle.SetBarVolume(barVolume);
    return candle;
}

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
        FootprintAggregator aggregator(0.25, Timeframes::M1);
        for (const Tick& t : c.before) aggregator.AddTick(t);
        aggregator.AddTick(c.tick);
        EXPECT_EQ(aggregator.LastSideIsBuy(), c.isBuy) << c.name;
        const PriceLevel* level = aggregator.Candles().back().LevelAt(c.tick.Price);
        ASSERT_NE(level, nullptr) << c.name;
        EXPECT_EQ(c.isBuy ? level->BuyVolume : level->SellVolume, c.before.empty() ? 1 : level->TotalVolume())
            << c.name;
    }
}

TEST(FootprintAggregatorTest, ContinueClassificationFromSetsTheTickRuleState) {
    FootprintAggregator aggregator(0.25, Timeframes::M1);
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

    aggregator.AddTick(Trade(open + 300, 101.1, 1));
    ASSERT_EQ(aggregator.Candles().size(), 2u);
    const FootprintCandle& second = aggregator.Candles()[1];
    EXPECT_EQ(second.OpenTime(), open + 300);
    for (const double p : {second.Open(), second.High(), second.Low(), second.Close()}) EXPECT_EQ(p, 101);
    EXPECT_EQ(aggregator.Revision(), 4);

    // A gap leaves no candle behind.
    aggregator.AddTick(Trade(open + 1000, 101));
    EXPECT_EQ(OpenTimes(aggregator), (std::vector<double>{open, open + 300, open + 900}));
}

TEST(FootprintAggregatorTest, RefusedTicksChangeNothing) {
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    aggregator.AddTick(Trade(T0 + 60, 100, 1, 99.75, 100));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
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
    for (const Timeframe* tf : Timeframes::Table) {
        for (const double start : starts) {
            SCOPED_TRACE(std::string(tf->Code));
            FootprintAggregator aggregator(0.25, *tf);
            std::mt19937 rng(11);
            std::uniform_int_distribution<int> kind(0, 9);
            double t = start;
            for (int n = 0; n < 4000; ++n) {
                switch (kind(rng)) {
                    case 0: t += tf->Seconds * 0.37; break;
                    case 1: t += 3600 * 7.5; break;
                    case 2: t = tf->OpenTime(t) + tf->Seconds; break;          // nominal boundary
                    case 3: t = std::nextafter(t + 60, 0.0); break;
                    case 4: t = std::ceil(t / 3600) * 3600; break;             // on the hour
                    default: t += 1 + n % 97 * 0.25; break;
                }
                aggregator.AddTick(Trade(t, 100 + n % 9));
                ASSERT_EQ(aggregator.Candles().back().OpenTime(), tf->OpenTime(t)) << std::to_string(t);
            }
        }
    }
}

TEST(FootprintAggregatorTest, LoadHistoryBeforeAnyTickReplacesTheList) {
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    std::vector<FootprintCandle> seed;
    seed.push_back(Bar(T0 - 600, 50));
    EXPECT_EQ(aggregator.FillMissingCandles(std::move(seed)), 1);
    std::vector<FootprintCandle> history;
    history.push_back(Bar(T0 - 120, 101));
    history.push_back(Bar(T0 - 60, 102));
    aggregator.LoadHistory(std::move(history));
    EXPECT_EQ(OpenTimes(aggregator), (std::vector<double>{T0 - 120, T0 - 60}));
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
    for (int i = -3; i <= 1; ++i) history.push_back(Bar(m + i * 60, 80 + i, 500));
    aggregator.LoadHistory(std::move(history));
    EXPECT_EQ(OpenTimes(aggregator), (std::vector<double>{m - 180, m - 120, m - 60, m, m + 60}));
    EXPECT_EQ(aggregator.Candles()[2].BarVolume(), 500);  // history
    EXPECT_EQ(aggregator.Candles()[3].BarVolume(), 0);    // live candle kept, history bar dropped
    EXPECT_EQ(aggregator.Candles()[3].TotalVolume(), 1);
    EXPECT_EQ(aggregator.LastPrice(), 100.25);
    EXPECT_EQ(aggregator.Revision(), revision + 1);

    aggregator.LoadHistory({});
    EXPECT_EQ(OpenTimes(aggregator), (std::vector<double>{m, m + 60}));
    EXPECT_EQ(aggregator.Revision(), revision + 2);
}

TEST(FootprintAggregatorTest, LoadHistoryKeepsTheFirstOfARepeatedOpenTime) {
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    std::vector<FootprintCandle> history;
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
    EXPECT_EQ(aggregator.FillMissingCandles(std::move(known)), 0);
    EXPECT_EQ(aggregator.Revision(), revision);
    EXPECT_EQ(aggregator.Candles()[1].Close(), 12);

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
    EXPECT_EQ(aggregator.Revision(), revision + 1);
}

TEST(FootprintAggregatorTest, MergeRecordedCandlesIntoHistoryBars) {
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    std::vector<FootprintCandle> history;
    history.push_back(Bar(T0, 100, 1200));  // 99..101
    history.push_back(Bar(T0 + 60, 100, 800));
    aggregator.LoadHistory(std::move(history));
    const int revision = aggregator.Revision();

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

    std::vector<FootprintCandle> batch;
    batch.push_back(std::move(recorded));
    batch.push_back(std::move(extra));
    batch.push_back(std::move(small));
    batch.push_back(std::move(extraAgain));
    batch.push_back(std::move(before));
    aggregator.MergeRecordedCandles(std::move(batch));

    EXPECT_EQ(OpenTimes(aggregator), (std::vector<double>{T0 - 60, T0, T0 + 60, T0 + 240}));
    const FootprintCandle& bar = aggregator.Candles()[1];
    EXPECT_EQ(bar.Open(), 100);
    EXPECT_EQ(bar.Close(), 100);
    EXPECT_EQ(bar.High(), 102);  // widened
    EXPECT_EQ(bar.Low(), 98.5);
    EXPECT_EQ(bar.BarVolume(), 1200);
    EXPECT_EQ(bar.TotalVolume(), 1300);
    EXPECT_EQ(bar.ShownVolume(), 1300);
    EXPECT_EQ(bar.Delta(), 100);
    EXPECT_EQ(bar.TradeCount(), 2);
    EXPECT_EQ(bar.PointOfControlTicks(), 400);
    EXPECT_EQ(bar.TopTrades().size(), 2u);
    const FootprintCandle& quiet = aggregator.Candles()[2];
    EXPECT_EQ(quiet.ShownVolume(), 800);  // bar volume still larger
    EXPECT_EQ(quiet.High(), 101);         // the recorded extremes are inside
    EXPECT_EQ(quiet.Low(), 99);
    const FootprintCandle& merged = aggregator.Candles()[3];  // second recorded merged into the first
    EXPECT_EQ(merged.Close(), 90);
    EXPECT_EQ(merged.High(), 96);
    EXPECT_EQ(merged.Low(), 88);
    EXPECT_EQ(merged.TotalVolume(), 12);
    EXPECT_EQ(aggregator.Revision(), revision + 1);

    aggregator.MergeRecordedCandles({});
    EXPECT_EQ(aggregator.Revision(), revision + 2);
}

TEST(FootprintAggregatorTest, LiveTicksExtendMergedCandles) {
    const double m = 1718000040;
    FootprintAggregator aggregator(0.25, Timeframes::M1);
    std::vector<FootprintCandle> recorded;
    FootprintCandle candle(m, 100, 100, 95, 97.5, 0.25);
    for (int i = 0; i < 20; ++i) candle.AddVolume(380 + i, 1, i % 2 == 0);  // enough levels to be indexed
    recorded.push_back(std::move(candle));
    aggregator.MergeRecordedCandles(std::move(recorded));
    for (int i = 0; i < 40; ++i) aggregator.AddTick(Trade(m + 1 + i, 95 + (i % 30) * 0.25, 2));
    const FootprintCandle& last = aggregator.Candles().back();
    EXPECT_EQ(aggregator.Candles().size(), 1u);
    EXPECT_EQ(last.Levels().Count(), 30);
    EXPECT_EQ(last.TotalVolume(), 20 + 80);
    EXPECT_EQ(last.LevelAt(95)->TotalVolume(), 1 + 4);
}

}  // namespace
