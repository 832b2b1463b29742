/*
 * Builds footprint candles from short trade lists and checks what they report. Trades enter
 * through AddVolume, which updates a buy or sell volume per tick level along with the running
 * totals and a ranked list of the largest trades. RestoreDetails fills the same state from stored
 * levels, and MergeLevelsFrom adds another candle's footprint to it. Open, high, low and close
 * come from the constructor, and the tests check that neither trades nor merges alter them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Market/FootprintCandle.h"

namespace footprint_candle_test {

using namespace vc::core::market;

namespace {

struct Trade {
    int ticks;
    double size;
    bool isBuy;
};

// Adds the trades in the order given, which matters because level order and ties depend on it. The
// tick size is 0.25, so tick 400 is price 100. Ticks such as 10 lie far outside the bar's high and
// low, which is fine here because AddVolume leaves prices alone.
FootprintCandle CandleWith(const std::vector<Trade>& trades) {
    FootprintCandle candle(0, 100, 100, 100, 100, 0.25);
    for (const Trade& t : trades) candle.AddVolume(t.ticks, t.size, t.isBuy);
    return candle;
}

// Drops tick and side, so a test that compares these sizes can't tell which of two equal trades
// comes first.
std::vector<double> TopSizes(const FootprintCandle& candle) {
    std::vector<double> sizes;
    for (const TopTrade& t : candle.TopTrades()) sizes.push_back(t.Size);
    return sizes;
}

TEST(FootprintCandleTest, AddVolumeKeepsLevelsDeltaAndCounts) {
    const FootprintCandle candle = CandleWith({{400, 3, true}, {401, 2, false}, {400, 5, false}, {399, 1, true},
                                               {401, 4, true}});
    struct Level {
        int ticks;
        double buy, sell;
    };
    const Level expected[] = {{400, 3, 5}, {401, 4, 2}, {399, 1, 0}};  // creation order
    // Must stop the test on a mismatch, because the loop below indexes the expected array once per
    // level.
    ASSERT_EQ(candle.Levels().Count(), 3);
    int i = 0;
    for (const auto [ticks, level] : candle.Levels()) {
        EXPECT_EQ(ticks, expected[i].ticks);
        EXPECT_EQ(level.BuyVolume, expected[i].buy) << ticks;
        EXPECT_EQ(level.SellVolume, expected[i].sell) << ticks;
        EXPECT_EQ(level.Delta(), expected[i].buy - expected[i].sell);
        ++i;
    }
    EXPECT_EQ(candle.TotalVolume(), 15);
    // Buys are 3 + 1 + 4 = 8 and sells are 2 + 5 = 7.
    EXPECT_EQ(candle.Delta(), 8 - 7);
    EXPECT_EQ(candle.TradeCount(), 5);
    EXPECT_EQ(candle.TradeSizeSum(), 15);
    // Tick 400 holds 3 + 5 = 8, ahead of 6 at 401 and 1 at 399, so it is also the point of
    // control.
    EXPECT_EQ(candle.PeakLevelVolume(), 8);
    EXPECT_EQ(candle.PointOfControlTicks(), 400);
    EXPECT_EQ(candle.PointOfControl(), 100.0);
    // Prices are the caller's business.
    EXPECT_EQ(candle.High(), 100);
    EXPECT_EQ(candle.Low(), 100);
}

// The point of control moves only when a level's total strictly exceeds the current peak. In the
// second case 11 leads with 3 against 2, then 10 climbs to 3 as well, and 11 keeps the lead. A
// peak of zero leaves the point empty.
TEST(FootprintCandleTest, PointOfControlTieRule) {
    struct Case {
        const char* name;
        std::vector<Trade> trades;
        std::optional<int> poc;
    };
    const Case cases[] = {
        {"first to reach a tie keeps it", {{10, 5, true}, {11, 5, false}}, 10},
        {"a later tie does not take it", {{10, 2, true}, {11, 3, true}, {10, 1, false}}, 11},
        {"strictly more moves it", {{10, 5, true}, {11, 5, false}, {11, 0.5, true}}, 11},
        {"zero-size trade gives none", {{10, 0, true}}, std::nullopt},
        {"zero then positive", {{10, 0, true}, {11, 1, false}}, 11},
        {"no trades", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const FootprintCandle candle = CandleWith(c.trades);
        EXPECT_EQ(candle.PointOfControlTicks(), c.poc) << c.name;
    }
}

// Without a point of control the price getter throws, while the tick getter returns an empty
// optional, so callers that may hold an empty candle should ask for the ticks.
TEST(FootprintCandleTest, PointOfControlWithoutOneFails) {
    const FootprintCandle candle = CandleWith({{10, 0, true}});
    EXPECT_THROW((void)candle.PointOfControl(), vc::core::common::InvalidOperationError);
    EXPECT_EQ(candle.Levels().Count(), 1);  // the zero-size trade still made its level
    EXPECT_EQ(candle.TradeCount(), 1);
}

TEST(FootprintCandleTest, TopTradesAdmission) {
    std::vector<Trade> eight;
    // Fills the list with sizes 10 down to 3, each at the tick equal to its size, so a later trade
    // has to displace one of them.
    for (int s = 10; s >= 3; --s) eight.push_back({s, static_cast<double>(s), true});
    struct Case {
        const char* name;
        Trade extra;
        std::vector<double> sizes;
    };
    const Case cases[] = {
        {"equal to the smallest is refused", {1, 3, false}, {10, 9, 8, 7, 6, 5, 4, 3}},
        {"larger pushes the smallest out", {1, 4, false}, {10, 9, 8, 7, 6, 5, 4, 4}},
        {"largest goes first", {1, 11, false}, {11, 10, 9, 8, 7, 6, 5, 4}},
    };
    for (const Case& c : cases) {
        auto trades = eight;
        trades.push_back(c.extra);
        const FootprintCandle candle = CandleWith(trades);
        EXPECT_EQ(TopSizes(candle), c.sizes) << c.name;
    }
    // Among equal sizes the older trade stays ahead.
    auto trades = eight;
    trades.push_back({99, 4, false});
    const auto top = CandleWith(trades).TopTrades();
    // The new size 4 pushes out the 3 and lands behind the older 4, which puts the pair at indexes
    // 6 and 7. Their ticks, 4 and 99, tell them apart.
    EXPECT_EQ(top[6], TopTrade(4, 4, true));
    EXPECT_EQ(top[7], TopTrade(99, 4, false));
}

// A trade of size zero is listed as long as there is room, but ranks by size: it arrived second
// and ends up last.
TEST(FootprintCandleTest, TopTradesAdmitZeroSizeWhileNotFull) {
    const FootprintCandle candle = CandleWith({{10, 2, true}, {11, 0, false}, {12, 1, true}});
    ASSERT_EQ(candle.TopTrades().size(), 3u);
    EXPECT_EQ(candle.TopTrades()[0], TopTrade(10, 2, true));
    EXPECT_EQ(candle.TopTrades()[1], TopTrade(12, 1, true));
    EXPECT_EQ(candle.TopTrades()[2], TopTrade(11, 0, false));
}

TEST(FootprintCandleTest, RestoreDetailsRecomputesTotals) {
    FootprintCandle candle(60, 25, 25.25, 25, 25.25, 0.25);
    // Each entry is tick, buy volume, sell volume.
    const FootprintCandle::StoredLevel levels[] = {{100, 5, 2}, {101, 1, 7}};
    const TopTrade top[] = {TopTrade(101, 7, false), TopTrade(100, 5, true)};
    // Trade count 4 and size sum 15 are passed in, since levels can't reveal how many trades made
    // them. Volume and delta come from the levels: 5 + 2 + 1 + 7 = 15, and 6 - 9 = -3.
    candle.RestoreDetails(levels, 4, 15, top);
    EXPECT_EQ(candle.TotalVolume(), 15);
    EXPECT_EQ(candle.Delta(), -3);
    EXPECT_EQ(candle.PointOfControlTicks(), 101);  // 8 beats 7
    EXPECT_EQ(candle.PointOfControl(), 25.25);
    EXPECT_EQ(candle.TradeCount(), 4);
    EXPECT_EQ(candle.TradeSizeSum(), 15);
    const TopTradeList restored = candle.TopTrades();
    EXPECT_EQ(std::vector<TopTrade>(restored.begin(), restored.end()), std::vector<TopTrade>(std::begin(top), std::end(top)));
}

TEST(FootprintCandleTest, MergeLevelsFromAddsFootprintButNotPrices) {
    FootprintCandle target(0, 10, 12, 9, 11, 1);
    target.SetBarVolume(1200);
    target.AddVolume(10, 6, true);
    FootprintCandle other(0, 50, 60, 40, 55, 1);
    other.AddVolume(11, 9, false);
    other.AddVolume(10, 6, false);
    other.AddVolume(12, 1, true);
    target.MergeLevelsFrom(other);

    EXPECT_EQ(target.Open(), 10);
    EXPECT_EQ(target.High(), 12);
    EXPECT_EQ(target.Low(), 9);
    EXPECT_EQ(target.Close(), 11);
    EXPECT_EQ(target.BarVolume(), 1200);
    // One trade of its own plus three merged, with sizes 6 + 9 + 6 + 1 = 22.
    EXPECT_EQ(target.TradeCount(), 4);
    EXPECT_EQ(target.TradeSizeSum(), 22);
    EXPECT_EQ(target.TotalVolume(), 22);
    EXPECT_EQ(target.Delta(), 7 - 15);
    EXPECT_EQ(target.PointOfControlTicks(), 10);  // 12 at 10 beats 9 at 11
    // Tick 10 keeps its place from before the merge, and 11 and 12 follow as new levels, although
    // the other candle created 11 first.
    std::vector<int> order;
    for (const auto [ticks, level] : target.Levels()) order.push_back(ticks);
    EXPECT_EQ(order, (std::vector<int>{10, 11, 12}));
    // The current trade of size 6 stays ahead of the incoming one of equal size.
    ASSERT_EQ(target.TopTrades().size(), 4u);
    EXPECT_EQ(target.TopTrades()[0], TopTrade(11, 9, false));
    EXPECT_EQ(target.TopTrades()[1], TopTrade(10, 6, true));
    EXPECT_EQ(target.TopTrades()[2], TopTrade(10, 6, false));
    EXPECT_EQ(target.ShownVolume(), 1200);
}

// Source and target are the same object here, so the merge must not be upset by levels and top
// trades changing while it reads them. Volume goes from 5 to 10 and each trade is listed twice.
TEST(FootprintCandleTest, MergeIntoItselfDoublesTheFootprint) {
    FootprintCandle candle = CandleWith({{1, 2, true}, {2, 3, false}});
    candle.MergeLevelsFrom(candle);
    EXPECT_EQ(candle.TotalVolume(), 10);
    EXPECT_EQ(candle.TradeCount(), 4);
    EXPECT_EQ(TopSizes(candle), (std::vector<double>{3, 3, 2, 2}));
}

TEST(FootprintCandleTest, LevelAtSnapsThePrice) {
    const FootprintCandle candle = CandleWith({{400, 3, true}});
    ASSERT_NE(candle.LevelAt(100.0), nullptr);
    EXPECT_EQ(candle.LevelAt(100.1)->BuyVolume, 3);  // 400.4 ticks -> 400
    // 100.25 is tick 401, which has no level, so the lookup gives null and callers must check
    // before dereferencing.
    EXPECT_EQ(candle.LevelAt(100.25), nullptr);
}

TEST(FootprintCandleTest, ShownVolumeIsTheLargerOfBarAndTraded) {
    FootprintCandle candle = CandleWith({{1, 30, true}});
    EXPECT_EQ(candle.ShownVolume(), 30);
    // A bar volume of 20 is below the 30 traded, so the traded figure still shows; 45 overtakes
    // it.
    candle.SetBarVolume(20);
    EXPECT_EQ(candle.ShownVolume(), 30);
    candle.SetBarVolume(45);
    EXPECT_EQ(candle.ShownVolume(), 45);
}

}  // namespace

}  // namespace footprint_candle_test
