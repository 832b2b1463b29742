/*
 * Checks how the range strategy's settings are repaired, compared and printed. The first test runs
 * a table of edits through Normalized, which returns a repaired copy, and compares whole objects,
 * so a change to a member that the case does not mention fails as well. The second test pins
 * equality, hash and text; the first depends on that equality, since one of its cases stores a
 * NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Core/RangeStrategy/RangeStrategySettings.h"

using vc::core::rangestrategy::RangeStrategySettings;

namespace {

TEST(RangeStrategySettingsTest, NormalizedBringsTheBoundedIntegersIntoRange) {
    using Set = std::function<void(RangeStrategySettings&)>;
    struct Case {
        Set stored;    // the stored values
        Set expected;  // what Normalized makes of them (nothing: unchanged)
    };
    // The minimum is limited first and the maximum then follows the limited value: 600 and 100
    // give 500 and 500, not 600. For patterns the maximum stays at least 4 above the minimum, so
    // 300 and 10 become 200 and 204.
    const Case cases[] = {
        {[](auto& s) { s.MinRangeCandles = 600, s.MaxRangeCandles = 100; },
         [](auto& s) { s.MinRangeCandles = 500, s.MaxRangeCandles = 500; }},
        {[](auto& s) { s.MinRangeCandles = 1, s.MaxRangeCandles = 2; },
         [](auto& s) { s.MinRangeCandles = 4, s.MaxRangeCandles = 4; }},
        {[](auto& s) { s.MaxRangeCandles = 5000; }, [](auto& s) { s.MaxRangeCandles = 1000; }},
        {[](auto& s) { s.MinPatternCandles = 300, s.MaxPatternCandles = 10; },
         [](auto& s) { s.MinPatternCandles = 200, s.MaxPatternCandles = 204; }},
        {[](auto& s) { s.MinPatternCandles = 0, s.MaxPatternCandles = 0; },
         [](auto& s) { s.MinPatternCandles = 5, s.MaxPatternCandles = 9; }},
        {[](auto& s) { s.MaxPatternCandles = 900; }, [](auto& s) { s.MaxPatternCandles = 500; }},
        {[](auto& s) { s.MinStopTicks = 0; }, [](auto& s) { s.MinStopTicks = 1; }},
        {[](auto& s) { s.MinStopTicks = -3; }, [](auto& s) { s.MinStopTicks = 1; }},
        {[](auto& s) { s.MinTouches = 1; }, [](auto& s) { s.MinTouches = 2; }},
        {[](auto& s) { s.MinTouches = 11; }, [](auto& s) { s.MinTouches = 10; }},
        {[](auto& s) { s.AtrPeriod = 1; }, [](auto& s) { s.AtrPeriod = 2; }},
        {[](auto& s) { s.AtrPeriod = 101; }, [](auto& s) { s.AtrPeriod = 100; }},
        // Unbounded members pass unchanged, NaN and negative doubles included.
        {[](auto& s) { s.ImpulseCandles = 0, s.ShowLastRanges = 0, s.EveningCutoffHour = 30; }, [](auto&) {}},
        {[](auto& s) { s.ImpulseAtrMultiple = std::nan(""), s.StopPercentOfRange = -5; }, [](auto&) {}},
    };
    for (const Case& c : cases) {
        RangeStrategySettings stored;
        c.stored(stored);
        // Starting from the stored values means an expected edit names just the members that
        // change; an empty one demands an unchanged copy.
        RangeStrategySettings expected = stored;
        c.expected(expected);
        const RangeStrategySettings before = stored;
        const RangeStrategySettings normalized = stored.Normalized();
        EXPECT_EQ(normalized, expected) << normalized.ToString();
        EXPECT_EQ(stored, before);                       // the receiver is unchanged
        EXPECT_EQ(normalized.Normalized(), normalized);  // idempotent
    }
    EXPECT_EQ(RangeStrategySettings{}.Normalized(), RangeStrategySettings{});
}

TEST(RangeStrategySettingsTest, EqualityHashAndTextCoverEveryMember) {
    RangeStrategySettings a, b;
    b.OnlyLongFalseBreakouts = true;
    EXPECT_NE(a, b);
    EXPECT_NE(a.Hash(), b.Hash());
    b.OnlyLongFalseBreakouts = false;
    EXPECT_EQ(a.Hash(), b.Hash());
    // The built-in comparison finds NaN unequal to itself, so these checks need an equality that
    // treats two NaNs as equal and a hash that agrees with it.
    a.MaxHeightAtr = b.MaxHeightAtr = std::nan("");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());

    // The text is compared whole, so a renamed or reordered member or a changed default has to be
    // carried over here. Booleans print as True and False.
    EXPECT_EQ(RangeStrategySettings{}.ToString(),
              "RangeStrategySettings { AtrPeriod = 14, ImpulseCandles = 4, ImpulseAtrMultiple = 3, MinTouches = 3, "
              "TouchTolerancePercent = 10, MinRangeCandles = 24, MaxRangeCandles = 192, MaxHeightAtr = 10, "
              "TradeFalseBreakouts = True, OnlyLongFalseBreakouts = False, MinRiskRewardFalseBreakout = 3, "
              "TradeBreakouts = True, TradeRange = False, StopPercentOfRange = 15, MinStopTicks = 4, "
              "MinRiskRewardRange = 2, EveningCutoffHour = 19, ShowLastRanges = 4, TradePatterns = True, "
              "MinPatternCandles = 20, MaxPatternCandles = 96 }");
}

}  // namespace
