/*
 * Checks smoothed candles against hand-computed bars. Each bar's open comes from the bar before
 * it, so comparing the last bar shows whether state was carried through the whole input. The
 * remaining tests cover empty input, a different starting candle and bar equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Market/HeikinAshi.h"

using vc::core::market::HeikinAshi;
using vc::core::market::HeikinAshiBar;

namespace {

struct Case {
    const char* what;
    std::vector<HeikinAshi::Candle> input;
    HeikinAshiBar last;
    bool bullish;
};

TEST(HeikinAshiTest, Compute) {
    // Close is the mean of the four candle prices and open the midpoint of the previous bar's
    // body: the second case gives (11 + 11.5 + 10 + 10) / 4 = 10.625 and (10.5 + 10.5) / 2 = 10.5.
    const Case cases[] = {
        {"single candle", {{10, 12, 9, 11}}, {10.5, 12, 9, 10.5}, true},
        {"second bar smooths from the first", {{10, 12, 9, 11}, {11, 11.5, 10, 10}}, {10.5, 11.5, 10, 10.625}, true},
        // open (10.5 + 10.5) / 2 = 10.5 lies above the candle's high of 9: the high widens to it
        {"high widened to the body", {{10, 12, 9, 11}, {8, 9, 7, 7.5}}, {10.5, 10.5, 7, 7.875}, false},
        {"low widened to the body", {{10, 12, 9, 11}, {13, 14, 12.5, 13.5}}, {10.5, 14, 10.5, 13.25}, true},
        {"unchanged bar is bullish", {{10, 10, 10, 10}}, {10, 10, 10, 10}, true},
    };
    for (const Case& c : cases) {
        const std::vector<HeikinAshiBar> bars = HeikinAshi::Compute(c.input);
        // Has to stop the test on a mismatch, because back() on an empty vector is undefined.
        ASSERT_EQ(bars.size(), c.input.size()) << c.what;
        EXPECT_EQ(bars.back(), c.last) << c.what;
        EXPECT_EQ(bars.back().IsBullish(), c.bullish) << c.what;
    }
}

TEST(HeikinAshiTest, EmptyInputGivesNoBars) { EXPECT_TRUE(HeikinAshi::Compute({}).empty()); }

TEST(HeikinAshiTest, OpenCarriesTheWholeHistory) {
    // The same candle gets other values when the input starts elsewhere; the smoothing forgets
    // the start geometrically (half per candle).
    std::vector<HeikinAshi::Candle> input;
    for (int i = 0; i < 40; ++i) input.push_back({100.0 + i, 102.0 + i, 99.0 + i, 101.0 + i});
    const auto full = HeikinAshi::Compute(input);
    const auto late = HeikinAshi::Compute(std::span(input).subspan(30));
    EXPECT_NE(full[30].Open, late[0].Open);
    // Both runs share the closes from candle 30 on, so only the open gap differs, halving over 9
    // more candles: about 130.5 - 128.5 = 2 shrinks to 2 / 512. The 1e-12 absorbs rounding.
    EXPECT_NEAR(full.back().Open, late.back().Open, std::ldexp(std::fabs(full[30].Open - late[0].Open), -9) + 1e-12);
}

TEST(HeikinAshiTest, EqualityTreatsNaNAsEqual) {
    const double nan = std::nan("");
    EXPECT_EQ((HeikinAshiBar{nan, 1, 2, 3}), (HeikinAshiBar{nan, 1, 2, 3}));
    EXPECT_NE((HeikinAshiBar{nan, 1, 2, 3}), (HeikinAshiBar{0, 1, 2, 3}));
}

}  // namespace
