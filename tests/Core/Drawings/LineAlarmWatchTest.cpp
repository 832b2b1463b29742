/*
 * Feeds prices to an alarm watch and candles to a position plan. The watch keeps state for each
 * drawing between calls and fires on a move from far to near, so the order of Check calls decides
 * the outcome and a first check merely records where the price stands. The plan holds no such
 * state: it is read from the three points of a position drawing and then folded over candles until
 * a level is reached.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Drawings/LineAlarmWatch.h"
#include "Core/Drawings/PositionPlan.h"
#include "Support/TestBars.h"

namespace line_alarm_watch_test {

using namespace vc::core::drawings;
using vc::test::TestBar;

DrawingRef Alarm(DrawingKind kind, std::vector<DrawingPoint> points, bool alarm = true, bool fired = false) {
    Drawing d;
    d.Kind = kind;
    d.Points = MakePoints(std::move(points));
    d.Alarm = alarm;
    d.AlarmFired = fired;
    return MakeDrawing(std::move(d));
}

TEST(LineAlarmWatch, FiresOnceWhenTheSecondCheckIsNear) {
    const DrawingList lines = {Alarm(DrawingKind::HorizontalLine, {{0, 100}})};
    // (price, fires) in check order; nearTicks 2 at tick 0.25: threshold 0.50025.
    struct Step {
        double price;
        bool fires;
    };
    // With the level at 100, a price of 100.5 is 0.5 away and inside the threshold, while 100.75
    // is outside. In the second run the price starts near, stays near at 100.25, leaves at 100.75
    // and so fires on its return.
    const std::vector<std::vector<Step>> runs = {
        {{101, false}, {100.5, true}},
        {{100.5, false}, {100.25, false}, {100.75, false}, {100.5, true}},  // first sight is silent
        {{101, false}, {100.75, false}, {101, false}},
    };
    for (const auto& run : runs) {
        // A new watch for each run, because state left by the previous run would take away the
        // silent first sight.
        LineAlarmWatch watch;
        for (const Step& s : run)
            EXPECT_EQ(watch.Check(lines, 2, s.price, 0, 0.25).size(), s.fires ? 1u : 0u) << s.price;
    }
}

// Zero ticks still leave a thousandth of a tick, here 0.00025, so rounding in the price can't miss
// an exact level. Drawings with the alarm off, already fired, or of a kind without an alarm
// distance stay silent even at their level.
TEST(LineAlarmWatch, ExactLevelWithZeroTicksAndSkippedKinds) {
    const DrawingList drawings = {
        Alarm(DrawingKind::HorizontalRay, {{50, 100}}),
        Alarm(DrawingKind::HorizontalLine, {{0, 100}}, false),
        Alarm(DrawingKind::HorizontalLine, {{0, 100}}, true, true),
        Alarm(DrawingKind::FibRetracement, {{0, 100}, {1, 101}}),
        Alarm(DrawingKind::Long, {{0, 100}, {1, 99}, {1, 102}}),
        Alarm(DrawingKind::Rectangle, {{0, 110}, {1, 120}}),
    };
    LineAlarmWatch watch;
    EXPECT_TRUE(watch.Check(drawings, 0, 99.75, 0, 0.25).empty());
    EXPECT_TRUE(watch.Check(drawings, 0, 99.75, 0, 0.25).empty());
    // The difference of 0.0002 is inside 0.00025. The rectangle from 110 to 120 is still about 10
    // away, which arms it for the check at 115.
    const DrawingList fired = watch.Check(drawings, 0, 100.0002, 0, 0.25);  // within a thousandth of a tick
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], drawings[0]);
    // The rectangle fires on entering its band.
    EXPECT_EQ(watch.Check(drawings, 0, 115, 0, 0.25), DrawingList{drawings[5]});
}

TEST(LineAlarmWatch, ChangedCopiesStartSilentAndTheTableIsPruned) {
    DrawingList drawings = {Alarm(DrawingKind::TrendLine, {{0, 100}, {10, 110}})};
    LineAlarmWatch watch;
    // The line rises 1 per unit of time, so at time 20 it stands at 120 and the price is 10 away.
    watch.Check(drawings, 1, 130, 20, 1);  // far from 120
    Drawing moved = *drawings[0];
    // The moved line stands at 121 at time 20. If it inherited the far state of the old one, the
    // next check at exactly 121 would fire.
    drawings[0] = MakeDrawing(moved.WithPoints({{0, 101}, {10, 111}}));
    EXPECT_TRUE(watch.Check(drawings, 1, 121, 20, 1).empty());  // a new drawing: first sight
    EXPECT_EQ(watch.Check(drawings, 1, 130, 20, 1).size(), 0u);
    EXPECT_EQ(watch.Check(drawings, 1, 122, 20, 1).size(), 1u);

    // These lists hold 40 different drawings, one per check. Without pruning, the table would keep
    // an entry for each and pass the limit of 21 below.
    for (int i = 0; i < 40; ++i) {
        const DrawingList other = {Alarm(DrawingKind::HorizontalLine, {{0, static_cast<double>(i)}})};
        watch.Check(other, 1, 1000, 0, 1);
    }
    EXPECT_LE(watch.TableSize(), 4u * 1 + 16 + 1);
}

TEST(PositionPlan, OfAndRewardToRisk) {
    const Drawing d = *Alarm(DrawingKind::Long, {{0, 100}, {1, 98}, {1, 106}});
    const auto plan = PositionPlan::Of(d);
    ASSERT_TRUE(plan);
    EXPECT_EQ(*plan, (PositionPlan{100, 98, 106}));
    // Reward is 106 - 100 = 6 and risk is 100 - 98 = 2. With the stop at the entry the risk is 0
    // and there is no ratio to give.
    EXPECT_EQ(plan->RewardToRisk(), 3);
    EXPECT_EQ((PositionPlan{100, 100, 106}).RewardToRisk(), std::nullopt);
    EXPECT_FALSE(PositionPlan::Of(*Alarm(DrawingKind::Rectangle, {{0, 1}, {1, 2}})));
    // A position drawing with two points has no third level, so no plan comes out.
    EXPECT_FALSE(PositionPlan::Of(*Alarm(DrawingKind::Short, {{0, 1}, {1, 2}})));
}

TEST(PositionPlan, ProgressInStopsAtTheCandleThatReachesALevel) {
    // Open times 0, 60, 120, ...; (time, high, low, close).
    const std::vector<TestBar> candles = {TestBar(0, 120, 80, 100),   TestBar(60, 103, 101, 102),
                                          TestBar(120, 102, 99, 100), TestBar(180, 107, 100, 106),
                                          TestBar(240, 110, 90, 95)};
    const PositionPlan longPlan{100, 98, 106};
    struct Case {
        PositionPlan plan;
        double entryTime;
        PositionProgress want;
    };
    const Case cases[] = {
        {longPlan, 90, {106, 99}},          // the candle at 60 holds the entry; the one at 240 is never read
        {longPlan, 1000, {100, 100}},       // nothing after the entry
        {{100, 103, 99}, 90, {100, 103}},   // short: the 60 candle reaches the stop
        {{100, 98, 90}, 130, {99, 100}},    // target below: short even when drawn as a long
    };
    // The wanted pair is the best price towards the target, then the worst against it. In the
    // first case the candle at 120 brings the low of 99, and the one at 180 reaches 107, which is
    // cut to the target 106 and ends the walk.
    for (const Case& c : cases) EXPECT_EQ(c.plan.ProgressIn(candles, c.entryTime, 60), c.want) << c.entryTime;
}

}  // namespace line_alarm_watch_test
