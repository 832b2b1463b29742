/*
 * Checks the search for candle setups made of a range candle, a sweep candle that pokes through
 * one side of it and closes back inside, and a trade entered when price later breaks the other end
 * of the sweep candle. TrySweep and StopBeyondSweep are tested alone first; ComputePatterns then
 * takes whole candle lists through sweep, entry and stop, target or invalidation. Further tests
 * fix which candles may start a setup, how the lookback cuts the list and how a TrendHistory
 * filters by direction. The tracker at the end takes such results and passes each setup on once
 * per status.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analysis/CrtPattern.h"
#include "Core/Analysis/CrtSetupTracker.h"
#include "Core/Analysis/TestCandles.h"
#include "Core/Analysis/TrendHistory.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::analysis;
using namespace vc::core::market;
using SweepSetup = CrtPattern::CrtSetup;

namespace {

// Candles and One reuse the close as the open, so a case cannot express anything about where a
// candle opened.
struct Bar {
    double high, low, close;
};

// Candles one minute apart from t = 0 (open time i × 60).
std::vector<FootprintCandle> Candles(const std::vector<Bar>& bars, double start = 0, double step = 60) {
    std::vector<FootprintCandle> out;
    for (std::size_t i = 0; i < bars.size(); ++i)
        out.emplace_back(start + static_cast<double>(i) * step, bars[i].close, bars[i].high, bars[i].low, bars[i].close, 0.25);
    return out;
}

FootprintCandle One(double time, Bar b) { return FootprintCandle(time, b.close, b.high, b.low, b.close, 0.25); }

TEST(CrtPatternTest, TrySweep) {
    struct Case {
        const char* name;
        Bar range, sweep;
        double ratio;
        std::optional<SweepSetup> setup;
    };
    // The setup fields run direction, range open time, range high and low, sweep open time, swept
    // extreme, entry, stop, target. In the bullish example the entry is the sweep candle's high
    // 95, the stop one tick under its low, 89 - 0.25 = 88.75, and the target the range high 100.
    // Reward 5 over risk 6.25 is 0.8, which fails 1.5 and passes 0.5. The bearish mirror enters at
    // the low 95, with the stop at 101.25 and the target at 90.
    const Case cases[] = {
        {"bullish example refused at 1.5", {100, 90, 95}, {95, 89, 92}, 1.5, std::nullopt},
        {"bullish example accepted at 0.5", {100, 90, 95}, {95, 89, 92}, 0.5,
         SweepSetup{1, 0, 100, 90, 60, 89, 95, 88.75, 100}},
        {"bearish mirror", {100, 90, 95}, {101, 95, 98}, 0.5, SweepSetup{-1, 0, 100, 90, 60, 101, 95, 101.25, 90}},
        {"close at the range high is inside", {100, 90, 95}, {101, 95, 100}, 0.1,
         SweepSetup{-1, 0, 100, 90, 60, 101, 95, 101.25, 90}},
        {"close at the range low is inside", {100, 90, 95}, {95, 89, 90}, 0.1,
         SweepSetup{1, 0, 100, 90, 60, 89, 95, 88.75, 100}},
        {"close below the range", {100, 90, 95}, {95, 89, 89.75}, 0.1, std::nullopt},
        {"low equal to the range low sweeps nothing", {100, 90, 95}, {99, 90, 92}, 0.1, std::nullopt},
        {"outside candle", {100, 90, 95}, {101, 89, 95}, 0.1, std::nullopt},
        {"reward/risk exactly the minimum", {100, 90, 95}, {95, 89, 92}, 0.8, SweepSetup{1, 0, 100, 90, 60, 89, 95, 88.75, 100}},
        {"minimum ratio 0 accepts nothing", {100, 90, 95}, {95, 89, 92}, 0, std::nullopt},
        {"negative minimum ratio", {100, 90, 95}, {95, 89, 92}, -1, std::nullopt},
        {"no reward: entry at the target", {100, 90, 95}, {100, 89, 95}, 0.1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CrtPattern::TrySweep(One(0, c.range), One(60, c.sweep), c.ratio, 0.25), c.setup) << c.name;
    }
}

TEST(CrtPatternTest, StopBeyondSweep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double entry, extreme, target;
        bool bull;
        double ratio;
        bool accepted;
        double stop;
    };
    // A ratio of 0.8 needs a reward of 0.8 × 6.25 = 5, met exactly; 0.81 needs 5.0625, so 5 falls
    // short. The stop is returned for refused placements as well.
    const Case cases[] = {
        {95, 89, 100, true, 0.8, true, 88.75},    // reward 5, risk 6.25
        {95, 89, 100, true, 0.81, false, 88.75},  // never moved to meet the ratio
        {95, 101, 90, false, 0.8, true, 101.25},
        {95, 95.5, 100, true, 1, false, 95.25},   // risk below zero: stop above the entry
        {95, 89, nan, true, 0.5, false, 88.75},   // NaN refuses
        {95, 89, 100, true, nan, false, 88.75},
    };
    for (const Case& c : cases) {
        const auto placement = CrtPattern::StopBeyondSweep(c.entry, c.extreme, c.target, c.bull, c.ratio, 0.25);
        EXPECT_EQ(placement.Accepted, c.accepted) << c.entry << " " << c.extreme << " " << c.ratio;
        EXPECT_EQ(placement.Stop, c.stop);
    }
}

// Range 90..100, sweep 89..95 closing at 92: long entry 95, stop 88.75, target 100.
const Bar Range{100, 90, 95};
const Bar Sweep{95, 89, 92};

// The prices stay the same and only the outcome varies. entry is the open time of the candle that
// filled the trade, empty while unfilled; end is the open time of the last candle that counted for
// the setup; closed is set once it is over, and hit only after a stop or target.
CrtResult Bullish(CrtStatus status, std::optional<double> entry, double end, bool closed, std::optional<CrtHit> hit) {
    return CrtResult{1, status, 0, 100, 90, 60, 95, 88.75, 100, entry, end, closed, hit};
}

TEST(CrtPatternTest, Simulation) {
    struct Case {
        const char* name;
        std::vector<Bar> after;  // candles after the range and sweep candles (open times 120, 180, …)
        std::vector<CrtResult> results;
    };
    // A long enters once a high reaches 95. A candle that covers both stop and target counts as a
    // stop, since its high and low do not tell which came first. Invalidation needs a close below
    // the swept low 89 without an entry: 88.95 is below it, but that candle's high of 95 has
    // filled the trade and its low 88.9 stays above the stop, so the trade goes on. A close of
    // 88.6 with a high of 94 ends the setup.
    const Case cases[] = {
        {"formed on the last candle", {}, {Bullish(CrtStatus::Pending, {}, 60, false, {})}},
        {"waiting", {{94, 90, 93}}, {Bullish(CrtStatus::Pending, {}, 120, false, {})}},
        {"entered, still open", {{96, 93, 95.5}}, {Bullish(CrtStatus::Confirmed, 120, 120, false, {})}},
        {"entered, then target", {{96, 93, 95.5}, {101, 95, 100.5}},
         {Bullish(CrtStatus::Confirmed, 120, 180, true, CrtHit::Target)}},
        {"entered, then stop", {{96, 93, 95.5}, {95, 88, 88.5}},
         {Bullish(CrtStatus::Confirmed, 120, 180, true, CrtHit::Stop)}},
        {"entry candle reaches the stop", {{96, 88, 90}}, {Bullish(CrtStatus::Confirmed, 120, 120, true, CrtHit::Stop)}},
        {"entry candle reaches both", {{101, 88, 90}}, {Bullish(CrtStatus::Confirmed, 120, 120, true, CrtHit::Stop)}},
        {"entry candle reaches the target", {{100, 93, 99}},
         {Bullish(CrtStatus::Confirmed, 120, 120, true, CrtHit::Target)}},
        {"entry beats invalidation", {{95, 88.9, 88.95}}, {Bullish(CrtStatus::Confirmed, 120, 120, false, {})}},
        {"invalidated", {{94, 88.5, 88.6}}, {Bullish(CrtStatus::Invalidated, {}, 120, true, {})}},
    };
    for (const Case& c : cases) {
        std::vector<Bar> bars = {Range, Sweep};
        bars.insert(bars.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(CrtPattern::ComputePatterns(Candles(bars), 0.25, 0.5, 100, nullptr), c.results) << c.name;
    }
}

TEST(CrtPatternTest, CandleOfAClosedTradeIsNoSweepCandleAnInvalidatingOneIs) {
    // The target candle (open 180) would sweep the high of the candle before it.
    const auto afterTarget = CrtPattern::ComputePatterns(
        Candles({Range, Sweep, {96, 93, 95.5}, {101, 94, 95}, {95.5, 94.5, 95}}), 0.25, 0.1, 100, nullptr);
    // The low ratio matters: taken as a sweep, the target candle would give entry 94, stop 101.25
    // and target 93, reward 1 over risk 7.25 or about 0.14. That passes 0.1, so only the
    // closed-trade rule keeps it out.
    ASSERT_EQ(afterTarget.size(), 1u);
    EXPECT_EQ(afterTarget[0].Hit, CrtHit::Target);

    // Pending through 120, invalidated at 180, which itself sweeps the low of the candle at 120.
    const auto afterInvalidation =
        CrtPattern::ComputePatterns(Candles({Range, Sweep, {94, 87, 90}, {93, 86, 88}}), 0.25, 0.1, 100, nullptr);
    // The last close, 88, is under the first setup's swept low 89 but inside the 87 to 94 of the
    // candle before, so one candle ends a setup and starts the next. The earlier low of 87 lies
    // under the stop without effect, since nothing was filled.
    ASSERT_EQ(afterInvalidation.size(), 2u);
    EXPECT_EQ(afterInvalidation[0].Status, CrtStatus::Invalidated);
    EXPECT_EQ(afterInvalidation[0].EndTime, 180);
    EXPECT_EQ(afterInvalidation[1], (CrtResult{1, CrtStatus::Pending, 120, 94, 87, 180, 93, 85.75, 94, {}, 180, false, {}}));
}

TEST(CrtPatternTest, OneSetupAliveAtATime) {
    // While the first setup waits, the next candle's sweep of the sweep candle is not sought.
    const auto results = CrtPattern::ComputePatterns(Candles({Range, Sweep, {94.5, 88.5, 92}}), 0.25, 0.1, 100, nullptr);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].SweepTime, 60);
}

TEST(CrtPatternTest, Window) {
    // The setup's range candle is the first of five.
    const std::vector<FootprintCandle> candles = Candles({Range, Sweep, {94, 90, 93}, {94, 90, 93}, {94, 90, 93}});
    EXPECT_TRUE(CrtPattern::ComputePatterns(Candles({}), 0.25, 0.5, 100, nullptr).empty());
    EXPECT_TRUE(CrtPattern::ComputePatterns(Candles({Range}), 0.25, 0.5, 100, nullptr).empty());
    // Zero and negative lookbacks take the whole list, as do values past its length; 5 just
    // reaches the range candle, while 4 below starts at the sweep candle and leaves it no range.
    for (const int lookback : {0, -1, 5, 6, 100})
        EXPECT_EQ(CrtPattern::ComputePatterns(candles, 0.25, 0.5, lookback, nullptr).size(), 1u) << lookback;
    EXPECT_TRUE(CrtPattern::ComputePatterns(candles, 0.25, 0.5, 4, nullptr).empty());
}

TEST(CrtPatternTest, TrendFilter) {
    // A market trending up on every tracked timeframe, then a long setup or a short one.
    std::vector<FootprintCandle> trend = vc::test::Series(Timeframes::M5, 4000, 120, 6, 0.01);
    TrendHistory history(Timeframes::M5);
    history.Update(trend, static_cast<int>(trend.size()));
    ASSERT_TRUE(history.Agrees(3999, 1));
    ASSERT_FALSE(history.Agrees(3999, -1));
    const double next = trend.back().OpenTime() + 300;
    for (const auto& [sweep, direction] : {std::pair{Sweep, 1}, std::pair{Bar{101, 95, 98}, -1}}) {
        // The setup candles are added after history was updated, so the filter answers for them
        // from the trend it last counted.
        std::vector<FootprintCandle> candles = trend;
        candles.push_back(FootprintCandle(next, 95, Range.high, Range.low, Range.close, 0.25));
        candles.push_back(FootprintCandle(next + 300, 95, sweep.high, sweep.low, sweep.close, 0.25));
        // Two-candle window: chart indices 4000 and 4001, beyond the counted candles.
        const auto filtered = CrtPattern::ComputePatterns(candles, 0.25, 0.5, 2, &history);
        const auto unfiltered = CrtPattern::ComputePatterns(candles, 0.25, 0.5, 2, nullptr);
        ASSERT_EQ(unfiltered.size(), 1u);
        EXPECT_EQ(unfiltered[0].Direction, direction);
        EXPECT_EQ(filtered.size(), direction > 0 ? 1u : 0u) << direction;
    }

    // Weekly chart: no higher timeframe is tracked, so its own trend alone filters.
    const std::vector<FootprintCandle> weeks = vc::test::Series(Timeframes::W1, 300, 12, 40, 1.5);
    TrendHistory weekly(Timeframes::W1);
    weekly.Update(weeks, 300);
    const auto weeklyAll = CrtPattern::ComputePatterns(weeks, 0.25, 0.1, 0, nullptr);
    const auto weeklyFiltered = CrtPattern::ComputePatterns(weeks, 0.25, 0.1, 0, &weekly);
    // Both checks are needed: a filter that passes nothing would satisfy the second, one that
    // passes everything the first.
    EXPECT_FALSE(weeklyFiltered.empty());
    EXPECT_LT(weeklyFiltered.size(), weeklyAll.size());
}

TEST(CrtSetupTrackerTest, ReportsEachSetupOnce) {
    const CrtResult pending = Bullish(CrtStatus::Pending, {}, 60, false, {});
    const CrtResult confirmed = Bullish(CrtStatus::Confirmed, 120, 120, false, {});
    CrtResult other = pending;
    other.SweepTime = 120;

    CrtSetupTracker tracker;
    const std::vector<CrtResult> first = {pending};
    EXPECT_EQ(tracker.NewPending(first), first);
    EXPECT_TRUE(tracker.NewPending(first).empty());
    // Asking for confirmed setups must not mark the pending one as seen, or its confirmation below
    // would be lost.
    EXPECT_TRUE(tracker.NewConfirmed(first).empty());

    // The same setup confirmed later is new to NewConfirmed, once.
    const std::vector<CrtResult> later = {confirmed, other};
    EXPECT_EQ(tracker.NewConfirmed(later), (std::vector<CrtResult>{confirmed}));
    EXPECT_TRUE(tracker.NewConfirmed(later).empty());
    EXPECT_EQ(tracker.NewPending(later), (std::vector<CrtResult>{other}));

    CrtSetupTracker quiet;
    // Each result is marked as seen under the status it has now: the setup swept at 60 as
    // confirmed, the one swept at 120 as pending. The one swept at 60 is therefore still new as a
    // pending setup.
    quiet.IgnoreCurrent(later);
    EXPECT_TRUE(quiet.NewConfirmed(later).empty());
    EXPECT_TRUE(quiet.NewPending(later).empty());
    EXPECT_EQ(quiet.NewPending(first), first);  // another key

    CrtSetupTracker::KeySet seen;
    const std::vector<CrtResult> invalidated = {Bullish(CrtStatus::Invalidated, {}, 120, true, {})};
    EXPECT_TRUE(CrtSetupTracker::Fresh(invalidated, CrtStatus::Pending, seen).empty());
    EXPECT_TRUE(seen.empty());  // other statuses are not recorded
}

}  // namespace
