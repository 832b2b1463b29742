/*
 * Checks the frozen form of a footprint candle, which copies a finished candle's figures and lays
 * its levels out in ascending tick order. On top of those levels it answers questions about
 * imbalance, comparing buy volume at one tick with sell volume at the tick below, or the reverse.
 * Runs of adjacent imbalances form stacks, and RunLength does the counting of neighbours. Most
 * tests start from Freeze, which takes levels directly instead of replaying trades.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Market/FrozenCandle.h"

using namespace vc::core::market;

namespace {

// Levels are given as tick, buy, sell. Trade count 3, size sum 9 and bar volume 4 are fixed
// fillers that need not agree with the levels. The source candle is local, so the result has to
// hold its own level data after the return.
FrozenCandle Freeze(const std::vector<FootprintCandle::StoredLevel>& levels, double open = 10, double close = 10) {
    FootprintCandle candle(120, open, 12, 8, close, 0.5);
    candle.RestoreDetails(levels, 3, 9, {});
    candle.SetBarVolume(4);
    return FrozenCandle(candle);
}

TEST(FrozenCandleTest, CopiesScalarsAndSortsLevels) {
    FootprintCandle source(120, 10, 12, 8, 11, 0.5);
    source.AddVolume(22, 4, true);
    source.AddVolume(20, 1, false);
    source.AddVolume(21, 6, false);
    source.SetBarVolume(2);
    const FrozenCandle frozen = FrozenCandle::From(source);
    EXPECT_EQ(frozen.OpenTime(), 120);
    EXPECT_EQ(frozen.Open(), 10);
    EXPECT_EQ(frozen.High(), 12);
    EXPECT_EQ(frozen.Low(), 8);
    EXPECT_EQ(frozen.Close(), 11);
    EXPECT_EQ(frozen.TickSize(), 0.5);
    EXPECT_EQ(frozen.BarVolume(), 2);
    EXPECT_EQ(frozen.TotalVolume(), 11);
    EXPECT_EQ(frozen.ShownVolume(), 11);
    EXPECT_EQ(frozen.Delta(), -3);
    EXPECT_EQ(frozen.PeakLevelVolume(), 6);
    EXPECT_EQ(frozen.PointOfControlTicks(), 21);
    EXPECT_EQ(frozen.TradeCount(), 3);
    EXPECT_EQ(frozen.TradeSizeSum(), 11);
    EXPECT_EQ(frozen.LevelCount(), 3);
    // Levels were created as 22, 20, 21 but come out sorted. The three arrays are parallel: index
    // 1 is tick 21 with buy 0 and sell 6.
    EXPECT_EQ(std::vector<int>(frozen.LevelTicks().begin(), frozen.LevelTicks().end()), (std::vector<int>{20, 21, 22}));
    EXPECT_EQ(std::vector<double>(frozen.BuyVolumes().begin(), frozen.BuyVolumes().end()), (std::vector<double>{0, 0, 4}));
    EXPECT_EQ(std::vector<double>(frozen.SellVolumes().begin(), frozen.SellVolumes().end()), (std::vector<double>{1, 6, 0}));

    double buy = -1, sell = -1;
    EXPECT_TRUE(frozen.TryGetLevel(21, buy, sell));
    EXPECT_EQ(sell, 6);
    // A miss returns false and also clears the outputs: sell held 6 from the hit on 21 and reads 0
    // afterwards.
    EXPECT_FALSE(frozen.TryGetLevel(23, buy, sell));
    EXPECT_EQ(buy, 0);
    EXPECT_EQ(sell, 0);
}

TEST(FrozenCandleTest, IsBullishCountsADoji) {
    EXPECT_TRUE(Freeze({}, 10, 10).IsBullish());
    EXPECT_TRUE(Freeze({}, 10, 11).IsBullish());
    EXPECT_FALSE(Freeze({}, 10, 9.5).IsBullish());
}

TEST(FrozenCandleTest, DiagonalImbalances) {
    struct Case {
        const char* name;
        double buyAtP, sellBelow;  // buy imbalance at p = 10 against the sell volume at 9
        bool buyImbalance;
    };
    // The defaults behave as ratio 3 and minimum volume 5. 15 against 5 just qualifies and 14 does
    // not. With nothing sold below, the other side counts as 1, so 4 would pass the ratio and
    // fails on the minimum alone.
    const Case cases[] = {
        {"ratio met exactly", 15, 5, true},
        {"ratio missed by one", 14, 5, false},
        {"nothing below still asks for 3", 5, 0, true},
        {"below the minimum volume", 4, 0, false},
        {"sell below under 1 counts as 1", 5, 0.5, true},
    };
    for (const Case& c : cases) {
        // The sell imbalance is the mirror: sell at p = 9 against the buy volume at 10.
        const FrozenCandle frozen = Freeze({{9, 0, c.buyAtP}, {10, c.sellBelow, 0}});
        EXPECT_EQ(Freeze({{9, 0, c.sellBelow}, {10, c.buyAtP, 0}}).IsBuyImbalance(10), c.buyImbalance) << c.name;
        EXPECT_EQ(frozen.IsSellImbalance(9), c.buyImbalance) << c.name;
    }
    // Buy 20 against sell 1 passes the usual limits, then fails once the ratio is raised to 25 or
    // the minimum to 21.
    const FrozenCandle frozen = Freeze({{9, 0, 1}, {10, 20, 0}});
    EXPECT_TRUE(frozen.IsBuyImbalance(10, 3.0, 5.0));
    EXPECT_FALSE(frozen.IsBuyImbalance(10, 25.0, 5.0));  // caller's ratio
    EXPECT_FALSE(frozen.IsBuyImbalance(10, 3.0, 21.0));  // caller's minimum
}

// A missing neighbour differs from one with zero volume: 50 against a zero would qualify, but
// without a level there is nothing to compare, so the answer is false.
TEST(FrozenCandleTest, ImbalanceNeedsTheNeighbourLevel) {
    const FrozenCandle frozen = Freeze({{10, 50, 50}, {11, 50, 50}});
    EXPECT_FALSE(frozen.IsBuyImbalance(10));   // lowest level: nothing below
    EXPECT_FALSE(frozen.IsSellImbalance(11));  // highest level: nothing above
    EXPECT_FALSE(frozen.IsBuyImbalance(12));   // no level at all
}

TEST(FrozenCandleTest, StackedImbalances) {
    // Buy imbalances at the listed levels: each level p gets buy 30, and every level has sell 1.
    struct Case {
        const char* name;
        std::vector<int> imbalanced;  // buy imbalance at these ticks (all within 1..9)
        int probe;
        bool inStack;
    };
    const Case cases[] = {
        {"three adjacent: bottom", {3, 4, 5}, 3, true},
        {"three adjacent: middle", {3, 4, 5}, 4, true},
        {"three adjacent: top", {3, 4, 5}, 5, true},
        {"two adjacent", {3, 4}, 4, false},
        {"a gap of one level breaks the run", {3, 4, 6, 7}, 4, false},
        {"not an imbalance itself", {3, 4, 5}, 6, false},
    };
    for (const Case& c : cases) {
        std::vector<FootprintCandle::StoredLevel> levels;
        // Levels 1 to 9 have no gaps, so each listed tick has a neighbour below. Buy 30 against
        // sell 1 qualifies and buy 1 against sell 1 does not.
        for (int p = 1; p <= 9; ++p) {
            const bool imb = std::find(c.imbalanced.begin(), c.imbalanced.end(), p) != c.imbalanced.end();
            levels.push_back({p, imb ? 30.0 : 1.0, 1.0});
        }
        const FrozenCandle frozen = Freeze(levels);
        EXPECT_EQ(frozen.IsInBuyStack(c.probe), c.inStack) << c.name;
        // Sell volume is 1 everywhere, under the minimum, so no sell stack can form.
        EXPECT_FALSE(frozen.IsInSellStack(c.probe)) << c.name;
    }
    // A stack of two is enough when the caller asks for two.
    const FrozenCandle two = Freeze({{2, 1, 1}, {3, 30, 1}, {4, 30, 1}});
    // Level 2 is there to give 3 something to be measured against; its own buy of 1 is no
    // imbalance, so the run is just 3 and 4.
    EXPECT_TRUE(two.IsInBuyStack(3, 2));
}

TEST(FrozenCandleTest, RunLengthCountsBothDirections) {
    const auto inRun = [](int p) { return p >= -2 && p <= 4; };
    // Two ticks below, four above and the start itself make 7.
    EXPECT_EQ(FrozenCandle::RunLength(0, inRun), 7);
    // The start is counted without asking the predicate, so a result of 1 does not prove that the
    // start qualifies.
    EXPECT_EQ(FrozenCandle::RunLength(10, [](int) { return false; }), 1);
}

}  // namespace
