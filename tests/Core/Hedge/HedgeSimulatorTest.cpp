/*
 * Exercises the chain that turns price bars into simulated hedges and their totals. Short bars are
 * folded into timeframe bars, structure breaks give entries and exits, a replay pairs these into
 * one hedge at a time, and the statistics value the result. Aggregation and replay get hand-made
 * input, while the full run is compared with breaks from a separately driven structure engine. A
 * hedge gains when the price falls, so its points are entry minus exit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "Core/Hedge/HedgeBars.h"
#include "Core/Hedge/HedgeSimulator.h"
#include "Core/Hedge/HedgeStats.h"
#include "Core/Indicators/Structure/SmcEngine.h"
#include "Core/Indicators/Structure/SmcIndicator.h"
#include "Core/Market/Timeframes.h"
#include "Support/UtcTime.h"

using vc::core::hedge::HedgeBar;
using vc::core::hedge::HedgeBars;
using vc::core::hedge::HedgeSettings;
using vc::core::hedge::HedgeSignal;
using vc::core::hedge::HedgeSimulator;
using vc::core::hedge::HedgeStats;
using vc::core::hedge::SimulatedHedge;
using vc::core::market::Timeframes;

namespace hedge_simulator_test {

// Twenty-minute bars from `start`, bar k with open 100 + k, high + 2, low - 1 - (k == 4), close + 1.
std::vector<HedgeBar> TwentyMinuteBars(double start, int count, int skip = -1) {
    std::vector<HedgeBar> bars;
    for (int k = 0; k < count; ++k) {
        // A skipped bar leaves a hole: the bars after it keep the times and prices of their own k.
        if (k == skip) continue;
        const double t = start + 1200.0 * k;
        // Bar 4 dips to 98 (99 + 4 - 5), below the first bar's 99, so an aggregate low taken from
        // the first bar alone would be wrong.
        bars.push_back({t, t + 1200, 100.0 + k, 102.0 + k, 99.0 + k - (k == 4 ? 5 : 0), 101.0 + k});
    }
    return bars;
}

TEST(HedgeSimulatorTest, AggregateReturnsABucketOnceItsLastBarClosesIt) {
    const auto& h4 = Timeframes::H4;
    const double bucket = h4.OpenTime(vc::test::Utc(2025, 3, 12, 15, 0));
    // The last second of the span must map to the same open. With a shorter bucket the twelve-bar
    // figures below would not hold.
    ASSERT_EQ(h4.OpenTime(bucket + 14399), bucket);  // a whole four-hour bucket
    // Open 100 is bar 0's, high 113 is 102 + 11, low 98 is bar 4's and close 112 is 101 + 11.
    const HedgeBar whole{bucket, bucket + 14400, 100, 113, 98, 112};
    EXPECT_EQ(HedgeBars::Aggregate(TwentyMinuteBars(bucket, 12), h4), std::vector<HedgeBar>{whole});
    // Eleven bars end 13200 seconds into a bucket of 14400, so it is still unfinished and is held
    // back.
    EXPECT_TRUE(HedgeBars::Aggregate(TwentyMinuteBars(bucket, 11), h4).empty());
    // A missing bar inside the bucket does not split it.
    EXPECT_EQ(HedgeBars::Aggregate(TwentyMinuteBars(bucket, 12, 7), h4), std::vector<HedgeBar>{whole});

    // A bar of a later bucket flushes the unfinished one; the open time is the bucket's.
    std::vector<HedgeBar> input = TwentyMinuteBars(bucket + 600, 6);
    for (HedgeBar& b : TwentyMinuteBars(bucket + 14400, 12)) input.push_back(b);
    const auto out = HedgeBars::Aggregate(input, h4);
    ASSERT_EQ(out.size(), 2u);
    // Six bars that start ten minutes late end at 600 + 7200. The high is 102 + 5 and the close
    // 101 + 5; the close time is the last bar's, not the end of the bucket.
    EXPECT_EQ(out[0], (HedgeBar{bucket, bucket + 600 + 7200, 100, 107, 98, 106}));
    EXPECT_EQ(out[1].OpenTime, bucket + 14400);
    EXPECT_EQ(out[1].CloseTime, bucket + 28800);
}

TEST(HedgeSimulatorTest, ReplayOpensWhenFlatAndAllowedAndClosesOnTheNextExit) {
    const auto always = [](double) { return true; };
    using H = std::vector<SimulatedHedge>;
    struct Case {
        const char* name;
        std::vector<HedgeSignal> entries, exits;
        H expected;
    };
    // Signals are time and price. In the second row the entry at 20 meets an open hedge and is
    // ignored, so the exit at 30 closes the hedge from 10. In the third, the exit at 5 comes too
    // early, and the hedge stays open without exit time or price.
    const Case cases[] = {
        {"an entry at the time of an exit is dropped", {{10, 5000}}, {{10, 4990}}, {}},
        {"two entries, one hedge", {{10, 5000}, {20, 4995}}, {{30, 4980}}, {{10, 5000, 30, 4980}}},
        {"an exit while flat changes nothing", {{10, 5000}}, {{5, 5010}}, {{10, 5000, std::nullopt, std::nullopt}}},
        {"in time order, whatever the order given", {{40, 4970}, {10, 5000}}, {{50, 4990}, {30, 4980}},
         {{10, 5000, 30, 4980}, {40, 4970, 50, 4990}}},
    };
    for (const Case& c : cases) EXPECT_EQ(HedgeSimulator::Replay(c.entries, c.exits, always), c.expected) << c.name;

    // The context allows the entry at 20 only.
    const auto bearishFrom15 = [](double t) { return t >= 15; };
    // The refused entry at 10 is not postponed: the hedge carries the time and price of the second
    // signal.
    EXPECT_EQ(HedgeSimulator::Replay(std::vector<HedgeSignal>{{10, 5000}, {20, 4990}}, {}, bearishFrom15),
              (H{{20, 4990, std::nullopt, std::nullopt}}));
}

// Hourly bars falling in waves with lower lows and brief rallies.
std::vector<HedgeBar> FallingWaves(int count) {
    std::vector<HedgeBar> bars;
    double price = 5000;
    const double start = vc::test::Utc(2025, 1, 6, 0, 0);
    for (int i = 0; i < count; ++i) {
        const int phase = i % 20;
        // A wave is 13 bars of -6, six of +5 and one of +9, a net -39 over 20 bars, so each full
        // wave ends lower than the one before.
        const double move = phase < 13 ? -6 : 5 + (phase == 19 ? 4 : 0);
        const double open = price, close = price + move;
        bars.push_back({start + 3600.0 * i, start + 3600.0 * (i + 1), open, std::max(open, close) + 1,
                        std::min(open, close) - 1, close});
        price = close;
    }
    return bars;
}

TEST(HedgeSimulatorTest, RunOpensOnBearishSwingBreaksAndClosesOnBullishInternalBreaks) {
    const std::vector<HedgeBar> bars = FallingWaves(300);
    HedgeSettings settings;
    // Must equal the length given to the reference engine below, or the break times would not be
    // comparable.
    settings.SwingLength = 5;
    settings.ContextFilter = false;

    // The breaks of the same bars, as the structure engine sees them.
    vc::core::indicators::SmcEngine engine(5);
    for (const HedgeBar& b : bars)
        engine.Process({b.OpenTime, b.Open, b.High, b.Low, b.Close,
                        vc::core::indicators::SmcIndicator::TradingDateOf(b.OpenTime, 18)});
    std::set<double> entryTimes, exitTimes;
    // Entries are bearish swing breaks that are not a CHoCH; exits are bullish internal breaks of
    // either kind. Both are keyed by the close of the breaking bar, which is the time a hedge
    // records.
    for (const auto& b : engine.StructureBreaks()) {
        const double t = bars[static_cast<std::size_t>(b.BreakBar)].CloseTime;
        if (!b.IsInternal && !b.IsBullish && !b.IsChoch) entryTimes.insert(t);
        if (b.IsInternal && b.IsBullish) exitTimes.insert(t);
    }
    ASSERT_FALSE(entryTimes.empty());

    const auto hedges = HedgeSimulator::Run(bars, bars, {}, settings);
    ASSERT_FALSE(hedges.empty());
    // Membership is checked, not equality of the lists, because breaks that come while a hedge is
    // open add no further hedge.
    for (const SimulatedHedge& h : hedges) {
        EXPECT_TRUE(entryTimes.contains(h.EntryTime)) << h.EntryTime;
        if (h.ExitTime) EXPECT_TRUE(exitTimes.contains(*h.ExitTime)) << *h.ExitTime;
    }
    // The set is ordered, so this finds the earliest entry that does not share its time with an
    // exit; a shared time would drop the entry.
    EXPECT_EQ(hedges.front().EntryTime, *std::find_if(entryTimes.begin(), entryTimes.end(),
                                                      [&](double t) { return !exitTimes.contains(t); }));
    // Other exit bars (a separate engine) give the same answer when they are equal.
    const std::vector<HedgeBar> copy = bars;
    EXPECT_EQ(HedgeSimulator::Run(bars, copy, {}, settings), hedges);

    // A bearish context that never formed: no hedge. The falling bars as their own context: trades.
    settings.ContextFilter = true;
    EXPECT_TRUE(HedgeSimulator::Run(bars, bars, {}, settings).empty());
    EXPECT_FALSE(HedgeSimulator::Run(bars, bars, bars, settings).empty());
}

TEST(HedgeSimulatorTest, StatsValueOpenHedgesAtTheLastPrice) {
    const SimulatedHedge open{1, 5000, std::nullopt, std::nullopt};
    const SimulatedHedge closed{1, 5000, 2, 5004};
    EXPECT_TRUE(open.IsOpen());
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(open.Points(4990), 10);
    // At 4990 the open hedge is worth 5000 - 4990 = 10 and the closed one 5000 - 5004 = -4, which
    // makes 6 points with one loser. The dollars below are 6 * 5 * 2.
    const HedgeStats stats = HedgeStats::Of(std::vector{open, closed}, 4990);
    EXPECT_EQ(stats, (HedgeStats{2, 1, 6}));
    EXPECT_EQ(stats.Dollars(5, 2), 60);
    EXPECT_EQ(HedgeStats::Of(std::vector{SimulatedHedge{1, 5000, 2, 5000}}, 0).Losing, 0);  // zero is not losing
}

}  // namespace hedge_simulator_test
