/*
 * Tests how chart candles are folded into higher-timeframe bars and how the trends of several
 * timeframes combine into an agreement per candle. Generated series are run through TimeframeTrend
 * and compared with a plain reference loop, or through TrendHistory in two ways that must end
 * alike. TrendHistory keeps its counts between updates, so much of the work is to show that it
 * continues when the series has only grown and starts over when the series is another one. Several
 * tests also assert that the data trends or differs at all, since the comparisons would otherwise
 * hold without proving anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/Engine/FootprintCandle.h"
#include "Core/Engine/HudTracker.h"
#include "Core/Engine/TrendHistory.h"

using namespace vc::core::engine;

namespace {

constexpr double Start = 1717977600;  // 2024-06-10 00:00 UTC, a Monday

// Candles of a timeframe from `Start` on: a slow wave with an upward drift and noise.
std::vector<FootprintCandle> Series(const Timeframe& tf, int count, double wavePeriod, double amplitude, double drift,
                                    unsigned seed = 5) {
    // The fixed seed repeats the same candles on each run, so a failure can be reproduced.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, amplitude * 0.04);
    std::vector<FootprintCandle> candles;
    // The start is moved to an open time of the timeframe, which need not coincide with `Start`.
    // Later steps go through OpenTime as well; the two extra hours for long candles leave room for
    // a session day of more than 24 hours, which would otherwise round back to the same open time.
    double t = tf.OpenTime(Start);
    double previous = 100;
    for (int i = 0; i < count; ++i) {
        const double close = 100 + drift * i + amplitude * std::sin(2 * M_PI * i / wavePeriod) + noise(rng);
        // The extremes are taken from open and close and then pushed outwards, so high and low
        // enclose both whatever the noise gives.
        const double high = std::max(previous, close) + std::fabs(noise(rng));
        const double low = std::min(previous, close) - std::fabs(noise(rng));
        candles.emplace_back(t, previous, high, low, close, 0.25);
        previous = close;
        // The next open time: D1 and W1 candles follow the session clock.
        t = tf.OpenTime(t + tf.Seconds + (tf.Seconds >= 86400 ? 7200 : 0));
    }
    return candles;
}

TEST(HudTrackerTest, HigherTimeframes) {
    struct Case {
        const Timeframe* chart;
        std::vector<std::string> higher;
    };
    // The answer is at most the next two steps of M5, M15, H1, H4, D1 and W1 above the chart. M15
    // therefore skips M30, D1 has only the week left and W1 nothing.
    const Case cases[] = {
        {&Timeframes::M1, {"M5", "M15"}}, {&Timeframes::M2, {"M5", "M15"}}, {&Timeframes::M3, {"M5", "M15"}},
        {&Timeframes::M5, {"M15", "H1"}}, {&Timeframes::M10, {"M15", "H1"}}, {&Timeframes::M15, {"H1", "H4"}},
        {&Timeframes::M30, {"H1", "H4"}}, {&Timeframes::H1, {"H4", "D1"}}, {&Timeframes::H4, {"D1", "W1"}},
        {&Timeframes::H8, {"D1", "W1"}}, {&Timeframes::D1, {"W1"}}, {&Timeframes::W1, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> codes;
        for (const Timeframe& tf : HudTracker::HigherTimeframes(*c.chart)) codes.emplace_back(tf.Code);
        EXPECT_EQ(codes, c.higher) << c.chart->Code;
    }
}

// The higher-timeframe trend must see the same bars as an engine fed the chart candles grouped by
// the higher timeframe's open time, each bar closed as soon as its last chart candle is in.
TEST(HudTrackerTest, TimeframeTrendFoldsChartCandlesIntoHigherBars) {
    struct Case {
        const Timeframe* chart;
        const Timeframe* higher;
        int count;
    };
    const Case cases[] = {{&Timeframes::M5, &Timeframes::H1, 3000},
                          {&Timeframes::M15, &Timeframes::H4, 2000},
                          {&Timeframes::H1, &Timeframes::D1, 2000},
                          {&Timeframes::H4, &Timeframes::W1, 1500}};
    for (const Case& c : cases) {
        // With gaps, the chart candle that would complete a higher bar is sometimes absent, and
        // the bar has to be closed by the arrival of the next one.
        for (const bool withGaps : {false, true}) {
            SCOPED_TRACE(std::string(c.chart->Code) + " -> " + std::string(c.higher->Code) + (withGaps ? " gaps" : ""));
            std::vector<FootprintCandle> candles = Series(*c.chart, c.count, 40, 5, 0.01);
            if (withGaps) {
                std::vector<FootprintCandle> kept;
                for (std::size_t i = 0; i < candles.size(); ++i)
                    if (i % 7 != 3) kept.push_back(candles[i]);
                candles = kept;
            }
            HudTracker::TimeframeTrend trend(*c.higher, *c.chart);
            for (const FootprintCandle& candle : candles) trend.Add(candle);
            // The series may end inside a higher bar. The reference loop below counts that partial
            // bar too, so it must be closed before comparing.
            trend.Close();

            MarketStructureEngine expected;
            WilderAtr atr(14);
            int bars = 0;
            // The header has no increment: the inner loop moves `i` to the first candle of the
            // next group.
            for (std::size_t i = 0; i < candles.size();) {
                const double open = c.higher->OpenTime(candles[i].OpenTime());
                double high = candles[i].High(), low = candles[i].Low(), close = candles[i].Close();
                // The first candle has already been taken as the starting value, so `i` advances
                // before the first test.
                for (++i; i < candles.size() && c.higher->OpenTime(candles[i].OpenTime()) == open; ++i) {
                    high = std::max(high, candles[i].High());
                    low = std::min(low, candles[i].Low());
                    close = candles[i].Close();
                }
                // Swings come before structure for the same bar, and the ATR passed in already
                // includes that bar. The engine carries state from bar to bar, so another order
                // could give other levels.
                expected.ProcessSwings(bars, high, low, atr.Add(high, low, close), 2.0);
                expected.EvaluateStructure(bars, close);
                ++bars;
            }
            EXPECT_EQ(trend.ClosedCount(), bars);
            EXPECT_EQ(trend.Engine().Levels(), expected.Levels());
            EXPECT_EQ(trend.Engine().Direction(), expected.Direction());
            // Two empty level lists would be equal as well; this makes sure the comparison had
            // something to compare.
            EXPECT_FALSE(expected.Levels().empty());
        }
    }
}

TEST(HudTrackerTest, HigherBarClosesWithItsLastChartCandle) {
    HudTracker::TimeframeTrend trend(Timeframes::M15, Timeframes::M5);
    const double open = Timeframes::M15.OpenTime(Start);
    const auto add = [&](double t) { trend.Add(FootprintCandle(t, 1, 2, 0.5, 1.5, 0.25)); };
    add(open);
    add(open + 300);
    EXPECT_EQ(trend.ClosedCount(), 0);
    add(open + 600);  // the last M5 candle of the M15 bar
    EXPECT_EQ(trend.ClosedCount(), 1);
    add(open + 900);
    add(open + 1200);  // 1500 is missing: the bar waits for the next one
    EXPECT_EQ(trend.ClosedCount(), 1);
    // This candle opens the third M15 bar, which shows that the second one is over although its
    // candle at 1500 never came.
    add(open + 1800);
    EXPECT_EQ(trend.ClosedCount(), 2);
    // The third bar has just one of its three candles, and an explicit Close still counts it.
    trend.Close();
    EXPECT_EQ(trend.ClosedCount(), 3);
}

TEST(TrendHistoryTest, IncrementalUpdatesMatchOnePass) {
    const std::vector<FootprintCandle> candles = Series(Timeframes::M5, 3000, 60, 6, 0.004);
    TrendHistory once(Timeframes::M5);
    once.Update(candles, static_cast<int>(candles.size()));

    TrendHistory incremental(Timeframes::M5);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> step(0, 40);
    // Steps may be 0, which repeats the previous count, and the last one is cut to the series
    // length. The whole vector is passed each time, so candles from `closed` on must not affect
    // the result.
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
    // One index reads both series, so `times` needs at least as many candles as `prices`.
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
    // Walks back from candle 1399 until the candle before the cut answers differently in at least
    // one direction. An index past the end gets the last counted answer, so a history of `cut`
    // candles and a stale one of 1400 then disagree there.
    int cut = 1399;
    while (cut > 0 && probe.Agrees(cut - 1, 1) == probe.Agrees(1399, 1) && probe.Agrees(cut - 1, -1) == probe.Agrees(1399, -1))
        --cut;
    // Reaching the start would mean that no such change exists and the last case could prove
    // nothing.
    ASSERT_GT(cut, 100);
    // Each of the first two cases changes a single clue. Moving only candle 0 leaves the open time
    // at index 1399 as it was, and moving the rest leaves candle 0. Both offer 1450 closed
    // candles, more than the 1400 before, so the count alone would look like normal growth.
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
        // The range goes past the closed counts of 1450 and `cut`, so the answers beyond the end
        // are compared too.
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
        // An index past the end is answered like the last counted candle, while a negative one
        // agrees with nothing.
        EXPECT_EQ(history.Agrees(1000000, direction), history.Agrees(2999, direction));
    }
    EXPECT_FALSE(history.Agrees(0, 1));  // nothing trends after the first candle
}

TEST(TrendHistoryTest, WeeklyChartNeverAgreesDailyNeedsTheWeekToo) {
    const std::vector<FootprintCandle> weeks = Series(Timeframes::W1, 300, 12, 40, 1.5);
    TrendHistory weekly(Timeframes::W1);
    weekly.Update(weeks, 300);
    // The pair counts rising and falling timeframes. A weekly chart has no higher timeframe to
    // confirm it, so one rising trend is not enough for Agrees.
    EXPECT_EQ(weekly.CountDirections().first, 1);  // the chart's own trend is bullish
    for (int i = 0; i < 300; ++i) ASSERT_FALSE(weekly.Agrees(i, 1)) << i;

    const std::vector<FootprintCandle> days = Series(Timeframes::D1, 800, 70, 40, 0.3);
    TrendHistory daily(Timeframes::D1);
    daily.Update(days, 800);
    // Day and week both rise, which is the full set for a daily chart.
    EXPECT_EQ(daily.CountDirections(), std::make_pair(2, 0));
    EXPECT_TRUE(daily.Agrees(799, 1));
    int dailyOnly = 0;  // candles after which the day trends up but the week does not yet
    TrendHistory growing(Timeframes::D1);
    // One more closed candle per pass makes the counts after each day visible, including the days
    // on which just one of the two timeframes rises.
    for (int i = 1; i <= 800; ++i) {
        growing.Update(days, i);
        if (growing.CountDirections() == std::make_pair(1, 0)) {
            ++dailyOnly;
            ASSERT_FALSE(growing.Agrees(i - 1, 1)) << i;
        }
    }
    // The assertion in the loop sits behind a condition; this proves that it was reached.
    EXPECT_GT(dailyOnly, 0);
}

}  // namespace
