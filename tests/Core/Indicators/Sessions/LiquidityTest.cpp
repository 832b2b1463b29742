/*
 * Checks the pivot search and the two range helpers of Liquidity against short hand-written lists
 * whose results can be followed by eye. A table of named cases goes through FindUnsweptPivots and
 * compares whole result lists, order included. A second test feeds extreme widths and looks at the
 * returned indexes alone, and a third fixes the range convention of MaxOf and MinOf. The tests
 * share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Indicators/Sessions/Liquidity.h"

using vc::core::indicators::Liquidity;
using vc::core::indicators::LiquidityPivot;

namespace {

constexpr int IntMax = std::numeric_limits<int>::max();
constexpr int IntMin = std::numeric_limits<int>::min();

struct Case {
    const char* name;
    std::vector<double> highs;
    std::vector<double> lows;
    int pivotBars;
    int lookbackBars;
    // An entry holds the bar index, the price, and true for a high or false for a low: {5, 1,
    // false} is a low of 1 at bar 5.
    std::vector<LiquidityPivot> expected;
};

TEST(LiquidityTest, FindUnsweptPivots) {
    const std::vector<Case> cases = {
        {"no more bars than the pivot width", {1, 2}, {0, 0}, 2, 100, {}},
        {"every high exceeded and every low undercut later", {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, 2, 100, {}},
        // Bar 2 equals the later high of bar 4 and stays; bar 4 equals bar 2 in its left window and
        // is no pivot.
        {"equal highs", {1, 2, 5, 3, 5, 1, 1}, {0, 0, 0, 0, 0, 0, 0}, 2, 100, {{2, 5, true}}},
        // Each low is strictly below its own left window; the earlier one only equals the later.
        {"equal lows", {9, 9, 9, 9, 9, 9, 9, 9}, {5, 4, 1, 3, 4, 1, 3, 3}, 2, 100, {{5, 1, false}, {2, 1, false}}},
        {"lookback cuts the older low", {9, 9, 9, 9, 9, 9, 9, 9}, {5, 4, 1, 3, 4, 1, 3, 3}, 2, 3, {{5, 1, false}}},
        {"highs first, each side newest first",
         {1, 6, 2, 1, 5, 2, 1, 1},
         {3, 3, 2, 3, 3, 2, 3, 3},
         1,
         100,
         {{4, 5, true}, {1, 6, true}, {5, 2, false}, {2, 2, false}}},
        {"a huge lookback starts at the pivot width", {7, 1, 1, 1}, {0, 0, 0, 0}, 1, IntMax, {}},
        {"a negative lookback searches nothing", {1, 5, 1, 1}, {0, 0, 0, 0}, 1, IntMin, {}},
    };
    // With 8 bars, a lookback of 3 still reaches bar 5 but not bar 2. With IntMin, 4 minus the
    // lookback does not fit in an int, so the start of the search cannot be worked out in plain
    // int arithmetic.
    for (const Case& c : cases)
        EXPECT_EQ(Liquidity::FindUnsweptPivots(c.highs, c.lows, c.pivotBars, c.lookbackBars), c.expected) << c.name;
}

TEST(LiquidityTest, HostileWidthsStayInsideTheLists) {
    const std::vector<double> highs = {1, 3, 2, 5, 4};
    const std::vector<double> lows = {0, 2, 1, 4, 3};
    // The sixteen pairs may return nothing at all; the only demand is that an index that does come
    // back lies in 0 to 4.
    for (int pivotBars : {0, -1, IntMin, IntMax})
        for (int lookback : {0, -1, IntMin, IntMax})
            for (const LiquidityPivot& p : Liquidity::FindUnsweptPivots(highs, lows, pivotBars, lookback)) {
                ASSERT_GE(p.Index, 0);
                ASSERT_LT(p.Index, 5);
            }
    EXPECT_THROW(Liquidity::FindUnsweptPivots(highs, std::vector<double>{1, 2}, 1, 10),
                 vc::core::common::ArgumentOutOfRangeError);
}

TEST(LiquidityTest, MaxAndMinOfARange) {
    const std::vector<double> v = {3, 9, -2, 4};
    EXPECT_EQ(Liquidity::MaxOf(v, 0, 4), 9);
    EXPECT_EQ(Liquidity::MinOf(v, 1, 3), -2);
    // The end is exclusive: 2 to 2 is empty and gives the identity of max, where an inclusive end
    // would give -2. A reversed range counts as empty too.
    EXPECT_EQ(Liquidity::MaxOf(v, 2, 2), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(Liquidity::MinOf(v, 3, 1), std::numeric_limits<double>::infinity());
}

}  // namespace
