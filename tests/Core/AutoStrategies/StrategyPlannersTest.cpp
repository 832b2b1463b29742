#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "Core/AutoStrategies/RangePlanner.h"
#include "Core/AutoStrategies/StrongObPlanner.h"
#include "Core/Indicators/Structure/StrongObIndicator.h"
#include "Support/CandleScript.h"

using namespace vc::core::autostrategies;
using vc::core::brokers::Side;
using vc::core::indicators::StrongObSettings;
using vc::core::indicators::SwingOrderBlock;
using vc::core::market::FootprintCandle;
using vc::core::rangestrategy::EntryPlan;
using vc::core::rangestrategy::RangeStrategySettings;
using vc::test::CandleScript;

namespace {

SwingOrderBlock Block(bool bullish, double high, double low, double start = 1'700'000'000) {
    return SwingOrderBlock{bullish, false, start, std::nullopt, high, low, 2, false, false};
}

AutoStrategySettings RiskReward(double rr) {
    AutoStrategySettings s;
    s.RiskReward = rr;
    return s;
}

TEST(StrongObPlannerTest, BuildsOneTickOutsideTheBlockWithTheStopInItsMiddle) {
    struct Case {
        SwingOrderBlock block;
        std::optional<double> last;
        std::optional<EntryPlan> plan;
    };
    const double t0 = 1'700'000'000;
    const Case cases[] = {
        // Raw entry 5000.35 goes to the grid, the middle 4999.55 to 4999.50: risk 0.75.
        {Block(true, 5000.10, 4999.00), std::nullopt, EntryPlan{t0, Side::Buy, 5000.25, 4999.5, 5001.75, 7, {}}},
        {Block(false, 5000.10, 4999.00), std::nullopt, EntryPlan{t0, Side::Sell, 4998.75, 4999.5, 4997.25, 7, {}}},
        // A one-tick block: the risk is exactly a tick, still a plan.
        {Block(true, 5000, 5000), std::nullopt, EntryPlan{t0, Side::Buy, 5000.25, 5000, 5000.75, 7, {}}},
        // A middle of 4999.625 is 19998.5 ticks: halves to even, 4999.50.
        {Block(true, 5000.25, 4999), std::nullopt, EntryPlan{t0, Side::Buy, 5000.5, 4999.5, 5002.5, 7, {}}},
        // The market at or beyond the entry already.
        {Block(true, 5000.10, 4999.00), 5000.25, std::nullopt},
        {Block(true, 5000.10, 4999.00), 5000.50, EntryPlan{t0, Side::Buy, 5000.25, 4999.5, 5001.75, 7, {}}},
        {Block(false, 5000.10, 4999.00), 4998.75, std::nullopt},
        {Block(false, 5000.10, 4999.00), 4998.50, EntryPlan{t0, Side::Sell, 4998.75, 4999.5, 4997.25, 7, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrongObPlanner::Build(c.block, 7, RiskReward(2), 0.25, c.last), c.plan) << c.block.High;
    // Entry and stop rounded onto the same price: less than a tick of risk. No grid at all: nothing.
    EXPECT_FALSE(StrongObPlanner::Build(Block(true, 4999.5, 4999.5), 7, RiskReward(2), 1, std::nullopt));
    EXPECT_FALSE(StrongObPlanner::Build(Block(true, 5000.10, 4999.00), 7, RiskReward(2), 0, std::nullopt));
    EXPECT_FALSE(StrongObPlanner::Build(Block(true, 5000.10, 4999.00), 7, RiskReward(2), -0.25, std::nullopt));
}

// A strong bullish block (7 to 11, on a grid of one) with the two candles of its displacement, and
// `after` quiet candles above it; `before` quiet candles come first.
std::vector<FootprintCandle> StrongBlockAt(int before, int after, bool touched = false) {
    CandleScript s(0, 60);
    for (int i = 0; i < before; ++i) s.Bar(10, 10.5, 9.5, 10);
    s.Bar(10, 11, 7, 8).Bar(8, 14, 8, 14).Bar(14, 20, 13, 20);
    for (int i = 0; i < after; ++i) s.Bar(20, 21, 19, 20);
    if (touched) s.Bar(20, 20, 10.5, 15);
    std::vector<FootprintCandle> candles = s.Candles();
    for (FootprintCandle& c : candles) c = FootprintCandle(c.OpenTime(), c.Open(), c.High(), c.Low(), c.Close(), 1);
    return candles;
}

TEST(StrongObPlannerTest, OnlyBlocksConfirmedOnTheLastTwoCandlesAndNotYetRevisited) {
    const StrongObSettings ob;
    // The detection needs a candle after the displacement, so the youngest block lies on candle
    // n - 4 (confirmed on the second-to-last candle): planned; one on n - 5 is not.
    const auto young = StrongBlockAt(1, 1);
    const auto signals = StrongObPlanner::Signals(young, ob);
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals[0].ConfirmedIndex, 3);
    EXPECT_EQ(signals[0].Block.StartTime, young[1].OpenTime());
    EXPECT_TRUE(StrongObPlanner::Signals(StrongBlockAt(1, 2), ob).empty());
    // The detection looks for a revisit from the second candle after the displacement on, so a
    // revisited block is also too old here.
    const auto revisited = StrongBlockAt(0, 1, true);
    const auto blocks = vc::core::indicators::StrongObIndicator::StrongBlocks(revisited, ob);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(blocks[0].TouchTime);
    EXPECT_TRUE(StrongObPlanner::Signals(revisited, ob).empty());
    EXPECT_TRUE(StrongObPlanner::Signals(std::span(young).first(2), ob).empty());

    // Entry one tick above 11, stop at the middle 9, target one risk away.
    const auto plans = StrongObPlanner::Plan(StrongBlockAt(1, 1), ob, RiskReward(1), 1, std::nullopt);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0], (EntryPlan{60, Side::Buy, 12, 9, 15, 3, std::nullopt}));
    EXPECT_TRUE(StrongObPlanner::Plan(StrongBlockAt(1, 1), ob, RiskReward(1), 1, 12).empty());
    EXPECT_TRUE(StrongObPlanner::Plan(StrongBlockAt(1, 1), ob, RiskReward(1), 0, std::nullopt).empty());
}

// Default settings but a one-candle impulse, two touches and six candles validate.
RangeStrategySettings Quick() {
    RangeStrategySettings s;
    s.MinTouches = 2;
    s.MinRangeCandles = 6;
    return s;
}

// A "P" range from 101.5 to 104 validated on candle 26 by two touches of its floor, a close below
// on 27 and one back inside on 28: a buy limit at 101.5 issued on 28; then `after` quiet candles.
std::vector<FootprintCandle> FalseBreakout(int after) {
    CandleScript s(1'705'305'600, 900);
    s.Repeat(20, 100, 100.5).Body(100.5, 104);
    for (int i = 0; i < 3; ++i) s.Body(102.5, 101.5).Body(102.5, 103);
    s.Bar(102, 102.25, 101, 101.25).Bar(101.25, 102.5, 101, 102.25);
    for (int i = 0; i < after; ++i) s.Body(102.5, 103);
    return s.Candles();
}

TEST(RangePlannerTest, KeepsSetupsIssuedOnTheLastTwoCandlesThatTheMarketHasNotReached) {
    const auto issuedLast = FalseBreakout(0);
    const auto plans = RangePlanner::Plan(issuedLast, Quick(), 0.25, std::nullopt);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].ZoneKey, issuedLast[20].OpenTime() + 0.1 + 0.01);
    EXPECT_EQ(plans[0].Side, Side::Buy);
    EXPECT_EQ(plans[0].Entry, 101.5);
    EXPECT_EQ(plans[0].ConfirmedIndex, 28);
    EXPECT_EQ(plans[0].Note->rfind("Falsa ruptura por debajo del rango P", 0), 0u);

    EXPECT_EQ(RangePlanner::Plan(FalseBreakout(1), Quick(), 0.25, std::nullopt).size(), 1u);
    EXPECT_TRUE(RangePlanner::Plan(FalseBreakout(2), Quick(), 0.25, std::nullopt).empty());
    EXPECT_TRUE(RangePlanner::Plan(issuedLast, Quick(), 0.25, 101.5).empty());
    EXPECT_EQ(RangePlanner::Plan(issuedLast, Quick(), 0.25, 101.75).size(), 1u);
    EXPECT_TRUE(RangePlanner::Plan(issuedLast, Quick(), 0, std::nullopt).empty());
    EXPECT_TRUE(RangePlanner::Plan(std::span(issuedLast).first(2), Quick(), 0.25, std::nullopt).empty());
}

TEST(RangePlannerTest, PatternEntriesFollowAndStayATickApartFromTheSameSide) {
    // A symmetrical triangle broken upward on candles 23 and 24: a buy on the upper line at 25.
    CandleScript s(1'705'305'600, 900);
    vc::test::Zigzag(s, 23, {110, -0.1}, {100, 0.1});
    s.Body(106, 108.5).Body(108, 109);
    const auto plans = RangePlanner::Plan(s.Candles(), {}, 0.25, std::nullopt);
    ASSERT_FALSE(plans.empty());
    EXPECT_EQ(plans.back().ZoneKey, s.Candles()[1].OpenTime() + 0.4 + 0.01);
    EXPECT_EQ(plans.back().Entry, 107.5);
    EXPECT_EQ(plans.back().ConfirmedIndex, 24);

    std::vector<EntryPlan> kept{{1.11, Side::Buy, 100.0, 99, 102, 5, "rango"}};
    RangePlanner::AppendApart(kept, {2.41, Side::Buy, 100.1, 99, 102, 5, "patrón"}, 0.25);   // dropped
    RangePlanner::AppendApart(kept, {2.42, Side::Sell, 100.1, 101, 98, 5, "patrón"}, 0.25);  // other side
    RangePlanner::AppendApart(kept, {2.41, Side::Buy, 100.25, 99, 102, 5, "patrón"}, 0.25);  // a tick away
    RangePlanner::AppendApart(kept, {3.41, Side::Buy, 100.3, 99, 102, 5, "patrón"}, 0.25);   // near the last
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1].Side, Side::Sell);
    EXPECT_EQ(kept[2].Entry, 100.25);
}

}  // namespace

namespace strong_ob_due_signals {

// Candles of a seeded walk with spells of strong moves, one minute apart.
std::vector<FootprintCandle> WalkWithImpulses(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<FootprintCandle> candles;
    double price = 5000;
    for (int i = 0; i < count; ++i) {
        const int body = static_cast<int>(rng() % 17) - 8;  // ticks
        const double open = price, close = price + body * 0.25;
        const double high = std::max(open, close) + (rng() % 3) * 0.25;
        const double low = std::min(open, close) - (rng() % 3) * 0.25;
        candles.emplace_back(1'700'000'000.0 + 60.0 * i, open, high, low, close, 0.25);
        price = close;
    }
    return candles;
}

}  // namespace strong_ob_due_signals

// The signals detect only the blocks young enough to be due: the same answer as filtering every
// strong block of the window.
TEST(StrongObPlannerTest, DueSignalsEqualTheFilteredBlocksOfTheWholeWindow) {
    const std::vector<FootprintCandle> candles = strong_ob_due_signals::WalkWithImpulses(2500, 41);
    const StrongObSettings ob;
    int found = 0;
    for (std::size_t end = 3; end <= candles.size(); ++end) {
        const std::span<const FootprintCandle> window(candles.data() + (end > 150 ? end - 150 : 0),
                                                      std::min<std::size_t>(end, 150));
        std::vector<OrderBlockSignal> expected;
        const auto all = vc::core::indicators::StrongObIndicator::StrongBlocks(window, ob);
        for (const SwingOrderBlock& b : all) {
            std::int32_t index = -1;
            for (std::size_t i = 0; i < window.size(); ++i)
                if (window[i].OpenTime() == b.StartTime) index = static_cast<std::int32_t>(i);
            if (b.TouchTime || index < 0) continue;
            if (static_cast<std::int64_t>(window.size()) - 1 - (index + 2) > StrongObPlanner::MaxSignalAgeCandles)
                continue;
            expected.push_back({b, index + 2});
        }
        ASSERT_EQ(StrongObPlanner::Signals(window, ob), expected) << end;
        found += static_cast<int>(expected.size());
    }
    EXPECT_GE(found, 10);
}
