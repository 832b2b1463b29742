/*
 * Checks how a strategy settings record is brought into range and how a preset words its
 * timeframe. Each case of the first table sets one field on a default record and then compares the
 * whole result, so a field the case doesn't name has to come through untouched. Out-of-range
 * numbers move to the nearest limit, unusable strategy names and session texts turn into defaults,
 * and NaN stays as it is. The timeframe test stands apart and depends on nothing but a preset's
 * seconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Core/AutoStrategies/AutoStrategySettings.h"
#include "Core/AutoStrategies/StrategyPreset.h"
#include "Core/Common/Errors.h"

using namespace vc::core::autostrategies;

namespace {

TEST(AutoStrategySettingsTest, NormalizedBringsEveryMemberIntoRange) {
    using Set = std::function<void(AutoStrategySettings&)>;
    struct Case {
        Set stored;
        Set expected;  // applied to the stored record: what Normalized makes of it
    };
    // Strategy names match by exact case: "rangos" stays, "Rangos" becomes "strongob". Session
    // texts are rewritten as sorted windows, so "14-21;8-13" gives "8:00-13:00, 14:00-21:00",
    // while one bad or overlapping window replaces the whole text with 8:00-21:00. The NaN rows
    // expect no change, which passes only if the record's equality counts two NaN values as equal.
    const Case cases[] = {
        {[](auto& s) { s.Strategy = "rangos"; }, [](auto&) {}},
        {[](auto& s) { s.Strategy = "Rangos"; }, [](auto& s) { s.Strategy = "strongob"; }},
        {[](auto& s) { s.Strategy = "ranges"; }, [](auto& s) { s.Strategy = "strongob"; }},
        {[](auto& s) { s.Strategy.reset(); }, [](auto& s) { s.Strategy = "strongob"; }},
        {[](auto& s) { s.Sessions = "8-21"; }, [](auto& s) { s.Sessions = "8:00-21:00"; }},
        {[](auto& s) { s.Sessions = "14-21;8-13"; }, [](auto& s) { s.Sessions = "8:00-13:00, 14:00-21:00"; }},
        {[](auto& s) { s.Sessions = ""; }, [](auto& s) { s.Sessions = "8:00-21:00"; }},
        {[](auto& s) { s.Sessions = "   "; }, [](auto& s) { s.Sessions = "8:00-21:00"; }},
        {[](auto& s) { s.Sessions = "9-8"; }, [](auto& s) { s.Sessions = "8:00-21:00"; }},
        {[](auto& s) { s.Sessions = "8:00-13:00,12:00-15:00"; }, [](auto& s) { s.Sessions = "8:00-21:00"; }},
        {[](auto& s) { s.Sessions = "25-26"; }, [](auto& s) { s.Sessions = "8:00-21:00"; }},
        {[](auto& s) { s.Sessions.reset(); }, [](auto& s) { s.Sessions = "8:00-21:00"; }},
        {[](auto& s) { s.Contracts = 0; }, [](auto& s) { s.Contracts = 1; }},
        {[](auto& s) { s.Contracts = 25; }, [](auto& s) { s.Contracts = 20; }},
        {[](auto& s) { s.RiskReward = 0.1; }, [](auto& s) { s.RiskReward = 0.25; }},
        {[](auto& s) { s.RiskReward = 12; }, [](auto& s) { s.RiskReward = 10; }},
        {[](auto& s) { s.RiskReward = std::nan(""); }, [](auto&) {}},
        {[](auto& s) { s.MaxIdleCandles = 0; }, [](auto& s) { s.MaxIdleCandles = 1; }},
        {[](auto& s) { s.MaxIdleCandles = 900; }, [](auto& s) { s.MaxIdleCandles = 500; }},
        {[](auto& s) { s.MaxLiveOrders = 60; }, [](auto& s) { s.MaxLiveOrders = 50; }},
        {[](auto& s) { s.MaxLiveOrders = -2; }, [](auto& s) { s.MaxLiveOrders = 1; }},
        {[](auto& s) { s.MaxNewOrdersPerCandle = 0; }, [](auto& s) { s.MaxNewOrdersPerCandle = 1; }},
        {[](auto& s) { s.MaxNewOrdersPerCandle = 11; }, [](auto& s) { s.MaxNewOrdersPerCandle = 10; }},
        {[](auto& s) { s.CancelRearmBlockMs = -5; }, [](auto& s) { s.CancelRearmBlockMs = 0; }},
        {[](auto& s) { s.CancelRearmBlockMs = 20000; }, [](auto& s) { s.CancelRearmBlockMs = 10000; }},
        {[](auto& s) { s.DailyLossLimit = -100; }, [](auto& s) { s.DailyLossLimit = 0; }},
        {[](auto& s) { s.DailyLossLimit = std::nan(""); }, [](auto&) {}},
        {[](auto& s) { s.MarginPerContract = -1; }, [](auto& s) { s.MarginPerContract = 0; }},
        {[](auto& s) { s.Ranges->MinTouches = 1; }, [](auto& s) { s.Ranges->MinTouches = 2; }},
    };
    for (const Case& c : cases) {
        AutoStrategySettings stored;
        c.stored(stored);
        // Copied after the first edit, so the second lambda states just what Normalized changes.
        AutoStrategySettings expected = stored;
        c.expected(expected);
        const AutoStrategySettings normalized = stored.Normalized();
        EXPECT_EQ(normalized, expected) << normalized.Strategy.value_or("null") << " "
                                        << normalized.Sessions.value_or("null");
        // A second pass must change nothing: the result is already in its final form.
        EXPECT_EQ(normalized.Normalized(), normalized);
    }
    EXPECT_EQ(AutoStrategySettings{}.Normalized(), AutoStrategySettings{});

    // -0 is not kept.
    AutoStrategySettings negativeZero;
    // -0.0 == 0 is true in C++, so the checks below read the sign bit to tell them apart.
    negativeZero.DailyLossLimit = negativeZero.MarginPerContract = -0.0;
    const AutoStrategySettings n = negativeZero.Normalized();
    EXPECT_FALSE(std::signbit(n.DailyLossLimit));
    EXPECT_FALSE(std::signbit(n.MarginPerContract));

    // Unlike an absent Strategy or Sessions, absent Ranges get no default: Normalized throws.
    AutoStrategySettings withoutRanges;
    withoutRanges.Ranges.reset();
    EXPECT_THROW((void)withoutRanges.Normalized(), vc::core::common::InvalidOperationError);
}

TEST(AutoStrategySettingsTest, PresetTimeframeTextTruncatesToWholeUnits) {
    // The largest unit that fits is used and the remainder dropped: 3599 s is 3599 / 60 = 59 min,
    // 86399 s is 86399 / 3600 = 23 h. Zero or negative seconds give an empty text.
    const std::pair<int, const char*> cases[] = {
        {0, ""},         {-5, ""},       {30, "30 s"},     {59, "59 s"},  {60, "1 min"},
        {90, "1 min"},   {300, "5 min"}, {3599, "59 min"}, {3600, "1 h"}, {14400, "4 h"},
        {86399, "23 h"}, {86400, "1 d"}, {604800, "7 d"},
    };
    for (const auto& [seconds, text] : cases) {
        StrategyPreset preset;
        preset.TimeframeSeconds = seconds;
        EXPECT_EQ(preset.TimeframeText(), text) << seconds;
    }
}

}  // namespace
