#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/Analysis/TestCandles.h"
#include "Core/Analysis/TrendHistory.h"
#include "Core/Market/FootprintCandle.h"

using namespace vc::core::analysis;
using namespace vc::core::market;
using vc::test::Series;

namespace {

TEST(TrendHistoryTest, IncrementalUpdatesMatchOnePass) {
    const std::vector<FootprintCandle> candles = Series(Timeframes::M5, 3000, 60, 6, 0.004);
    TrendHistory once(Timeframes::M5);
    once.Update(candles, static_cast<int>(candles.size()));

    TrendHistory incremental(Timeframes::M5);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> step(0, 40);
    for (int closed = 0; closed < static_cast<int>(candles.size());) {
        closed = std::min<int>(closed + step(rng), static_cast<int>(candles.size()));
        incremental.Update(candles, closed);
        incremental.Update(candles, closed);  // the same candles again: nothing to do
    }
    int agreeing = 0;
    for (int i = 0; i < static_cast<int>(candles.size()); ++i) {
        for (const int direction : {1, -1}) {
            ASSERT_EQ(incremental.Agrees(i, direction), once.Agrees(i, direction)) << i;
            agreeing += once.Agrees(i, direction);
        }
    }
    EXPECT_GT(agreeing, 100);  // the series does trend
    EXPECT_EQ(incremental.CountDirections(), once.CountDirections());
}

// The prices of one series at the open times of another, the open times of [from, to) moved by
// `shift` seconds.
std::vector<FootprintCandle> Retimed(const std::vector<FootprintCandle>& prices, const std::vector<FootprintCandle>& times,
                                     std::size_t from, std::size_t to, double shift) {
    std::vector<FootprintCandle> out;
    for (std::size_t i = 0; i < prices.size(); ++i) {
        const FootprintCandle& p = prices[i];
        const bool moved = i >= from && i < to;
        out.emplace_back(times[i].OpenTime() + (moved ? shift : 0), p.Open(), p.High(), p.Low(), p.Close(), 0.25);
    }
    return out;
}

TEST(TrendHistoryTest, RebuildsWhenTheSeriesChanges) {
    const std::vector<FootprintCandle> up = Series(Timeframes::M5, 1500, 60, 6, 0.004, 1);
    const std::vector<FootprintCandle> down = Series(Timeframes::M5, 1500, 50, 5, -0.004, 2);
    struct Case {
        const char* name;
        std::vector<FootprintCandle> next;
        int closed;
    };
    // Cut where the counts differ from the last ones, so that keeping the old counts would show.
    TrendHistory probe(Timeframes::M5);
    probe.Update(up, 1400);
    int cut = 1399;
    while (cut > 0 && probe.Agrees(cut - 1, 1) == probe.Agrees(1399, 1) && probe.Agrees(cut - 1, -1) == probe.Agrees(1399, -1))
        --cut;
    ASSERT_GT(cut, 100);
    const Case cases[] = {
        {"another first open time", Retimed(down, up, 0, 1, -300), 1450},
        {"another open time at the last counted index", Retimed(down, up, 1, 1500, 300), 1450},
        {"fewer closed candles", up, cut},
    };
    for (const Case& c : cases) {
        TrendHistory reused(Timeframes::M5);
        reused.Update(up, 1400);
        reused.Update(c.next, c.closed);
        TrendHistory fresh(Timeframes::M5);
        fresh.Update(c.next, c.closed);
        EXPECT_EQ(reused.CountDirections(), fresh.CountDirections()) << c.name;
        int differences = 0;  // from the counts of `up`, which a continued history would keep
        TrendHistory old(Timeframes::M5);
        old.Update(up, 1400);
        for (int i = 0; i < 1500; ++i) {
            for (const int direction : {1, -1}) {
                ASSERT_EQ(reused.Agrees(i, direction), fresh.Agrees(i, direction)) << c.name << " " << i;
                differences += fresh.Agrees(i, direction) != old.Agrees(i, direction);
            }
        }
        EXPECT_GT(differences, 0) << c.name;
    }
}

TEST(TrendHistoryTest, AgreesEdges) {
    TrendHistory history(Timeframes::M5);
    EXPECT_FALSE(history.Agrees(0, 1));
    EXPECT_FALSE(history.Agrees(0, -1));
    const std::vector<FootprintCandle> candles = Series(Timeframes::M5, 3000, 60, 6, 0.004);
    history.Update(candles, 3000);
    for (const int direction : {1, -1}) {
        EXPECT_FALSE(history.Agrees(-1, direction));
        EXPECT_EQ(history.Agrees(1000000, direction), history.Agrees(2999, direction));
    }
    EXPECT_FALSE(history.Agrees(0, 1));  // nothing trends after the first candle
}

TEST(TrendHistoryTest, WeeklyChartFollowsItsOwnTrendDailyNeedsTheWeekToo) {
    // A weekly chart tracks no higher timeframe: its own trend is all there is to agree with.
    const std::vector<FootprintCandle> weeks = Series(Timeframes::W1, 300, 12, 40, 1.5);
    TrendHistory weekly(Timeframes::W1);
    weekly.Update(weeks, 300);
    EXPECT_EQ(weekly.CountDirections(), std::make_pair(1, 0));  // the chart's own trend is bullish
    EXPECT_TRUE(weekly.Agrees(299, 1));
    EXPECT_FALSE(weekly.Agrees(299, -1));
    EXPECT_FALSE(weekly.Agrees(0, 1));  // nothing trends after the first candle

    const std::vector<FootprintCandle> days = Series(Timeframes::D1, 800, 70, 40, 0.3);
    TrendHistory daily(Timeframes::D1);
    daily.Update(days, 800);
    EXPECT_EQ(daily.CountDirections(), std::make_pair(2, 0));
    EXPECT_TRUE(daily.Agrees(799, 1));
    int dailyOnly = 0;  // candles after which the day trends up but the week does not yet
    TrendHistory growing(Timeframes::D1);
    for (int i = 1; i <= 800; ++i) {
        growing.Update(days, i);
        if (growing.CountDirections() == std::make_pair(1, 0)) {
            ++dailyOnly;
            ASSERT_FALSE(growing.Agrees(i - 1, 1)) << i;
        }
    }
    EXPECT_GT(dailyOnly, 0);
}

}  // namespace
