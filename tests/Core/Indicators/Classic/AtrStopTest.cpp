/*
 * Checks a trailing stop that sits a multiple of the average true range (ATR) away from the close.
 * Compute turns candles into two parallel series, the stop price and the side it is on, and Build
 * joins neighbouring candles of the same side into line segments. ComputeClosed and ComputeLive
 * split that line, so that the last candle passed in, the forming one, belongs to the live part
 * alone. The tests pin the numbers first, then the rule that a stop only tightens until it flips,
 * then the split and extreme settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Indicators/Classic/AtrStopIndicator.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Support/IndicatorInputs.h"
#include "Support/PriceSeries.h"

using namespace vc::core::indicators;
using vc::test::CandlesOf;
using vc::test::FortyCandles;
using vc::test::InputOver;

namespace {

// Expected colours of the two sides whenever Stop leaves the colour settings at their defaults.
const std::string LongColor = "#ff2ea67a";
const std::string ShortColor = "#ffe5534b";

AtrStopSettings Stop(int period, double multiplier) {
    AtrStopSettings s;
    s.Period = period;
    s.Multiplier = multiplier;
    return s;
}

// The first ATR is at index 13, once 14 true ranges exist. After that the average is smoothed: a
// true range of 1.75 at candle 14 gives (13 * 1.642857 + 1.75) / 14 = 1.650510.
TEST(AtrStopTest, KnownValuesOverTheFortyCandles) {
    const auto candles = FortyCandles();
    const std::vector<double> atr = AtrStopIndicator::Atr(candles, 14);
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(std::isnan(atr[static_cast<size_t>(i)])) << i;
    const struct {
        int Index;
        double Value;
    } atrCases[] = {{13, 1.6428571428571428}, {14, 1.6505102040816326}, {26, 1.7199910672819174}, {39, 1.6578579627161634}};
    for (const auto& c : atrCases) EXPECT_NEAR(atr[static_cast<size_t>(c.Index)], c.Value, 1e-9) << c.Index;

    // The first stop is on the short side, above a close of 103.5: 103.5 + 1 * 1.642857 =
    // 105.142857, and with multiplier 3 it is 108.428571. The rows around 25/26, 37/38 and 32/33
    // bracket flips, where the stop jumps to the other side of the close.
    const struct {
        double Multiplier;
        int Index;
        double Stop;
        bool Long;
    } stopCases[] = {
        {1, 13, 105.14285714285714, false}, {1, 14, 104.40051020408163, false}, {1, 25, 100.20933340401528, false},
        {1, 26, 99.03000893271808, true},   {1, 37, 103.55272542116835, true},  {1, 38, 105.18923165215587, false},
        {1, 39, 105.18923165215587, false}, {3, 13, 108.42857142857143, false}, {3, 32, 103.62800021204586, false},
        {3, 33, 99.14942451846053, true},   {3, 39, 100.15817626350503, true},
    };
    for (const auto& c : stopCases) {
        const auto stops = AtrStopIndicator::Compute(candles, 14, c.Multiplier);
        EXPECT_NEAR(stops.Stop[static_cast<size_t>(c.Index)], c.Stop, 1e-9) << c.Multiplier << " " << c.Index;
        EXPECT_EQ(stops.Long[static_cast<size_t>(c.Index)], c.Long) << c.Multiplier << " " << c.Index;
    }
}

TEST(AtrStopTest, TheStopOnlyTightensAndAFlipLeavesAGap) {
    const auto candles = FortyCandles();
    for (double multiplier : {0.5, 1.0, 3.0}) {
        const auto stops = AtrStopIndicator::Compute(candles, 14, multiplier);
        // Index 13 holds the first stop, so 14 is the first candle with a predecessor to compare
        // with.
        for (size_t i = 14; i < candles.size(); ++i) {
            // On a flip the stop restarts on the other side, so comparing it with the previous one
            // means nothing. With multiplier 1 it goes from 103.55 at candle 37 to 105.19 at
            // candle 38.
            if (stops.Long[i] != stops.Long[i - 1]) continue;
            if (stops.Long[i])
                EXPECT_GE(stops.Stop[i], stops.Stop[i - 1]) << multiplier << " " << i;
            else
                EXPECT_LE(stops.Stop[i], stops.Stop[i - 1]) << multiplier << " " << i;
        }
    }
    // The closed line: the first segment ends on the 15th candle; the short line ends one candle
    // before the flip at candle 26, and the long one starts there.
    const Overlay closed = AtrStopIndicator().ComputeClosed(InputOver(candles), Stop(14, 1));
    // This has to be an ASSERT: the lines below index the first and last segment, which is
    // undefined on an empty vector.
    ASSERT_FALSE(closed.Segments().empty());
    EXPECT_EQ(closed.Segments()[0].StartTime, 13 * 60);
    EXPECT_EQ(closed.Segments()[0].EndTime, 14 * 60);
    bool into26 = false, from26 = false;
    for (const Segment& s : closed.Segments()) {
        into26 = into26 || s.EndTime == 26 * 60;
        if (s.StartTime == 26 * 60) {
            from26 = true;
            EXPECT_EQ(s.Color, LongColor);
            // A fresh long stop is the close minus the ATR: 100.75 - 1.719991 = 99.030009.
            EXPECT_NEAR(s.StartPrice, 99.03000893271808, 1e-9);
        }
        EXPECT_EQ(s.Width, 2);
        EXPECT_FALSE(s.Dashed);
    }
    EXPECT_FALSE(into26);
    EXPECT_TRUE(from26);
    EXPECT_EQ(closed.Segments().back().EndTime, 37 * 60);  // 38 flips; 39 is forming
}

TEST(AtrStopTest, ACloseEqualToTheStopDoesNotFlip) {
    // One-candle true ranges: the stop sits one range from the close.
    const auto candles = CandlesOf({{10, 11, 9, 10}, {10, 10, 8, 8}, {8, 8, 7.5, 7.75}, {7.75, 8.25, 7.5, 8.25}});
    // With period 1 and multiplier 1 the first stop is 10 - 2 = 8. Candle 1 closes exactly on 8
    // and stays long, and its own candidate of 6 is looser and ignored. Candle 2 closes at 7.75,
    // below 8, and flips to 7.75 + 0.5 = 8.25. Candle 3 closes exactly on 8.25 and stays short.
    const auto stops = AtrStopIndicator::Compute(candles, 1, 1);
    EXPECT_EQ(stops.Stop, (std::vector<double>{8, 8, 8.25, 8.25}));
    EXPECT_EQ(stops.Long, (std::vector<bool>{true, true, false, false}));
    // The range 1 to 3 counts the candles where segments end. Candle 2 flipped, so the join 1-2 is
    // left out and two segments remain.
    const Overlay overlay = AtrStopIndicator::Build(candles, Stop(1, 1), 1, 3);
    ASSERT_EQ(overlay.Segments().size(), 2u);
    EXPECT_EQ(overlay.Segments()[0], (Segment{0, 8, 60, 8, LongColor, 2, false, ""}));
    EXPECT_EQ(overlay.Segments()[1], (Segment{120, 8.25, 180, 8.25, ShortColor, 2, false, ""}));
}

TEST(AtrStopTest, TheLiveSegmentShowsOnlyWithoutAFlipOnTheFormingCandle) {
    const auto forty = FortyCandles();
    const Overlay live = AtrStopIndicator().ComputeLive(InputOver(forty), Stop(14, 1));
    ASSERT_EQ(live.Segments().size(), 1u);
    EXPECT_EQ(live.Segments()[0].StartTime, 38 * 60);
    EXPECT_EQ(live.Segments()[0].EndTime, 39 * 60);
    EXPECT_EQ(live.Segments()[0].Color, ShortColor);
    // Dropping the last candle makes candle 38 the forming one. It flips with multiplier 1, so
    // there is nothing to join it to.
    const std::vector<vc::core::market::FootprintCandle> flipping(forty.begin(), forty.begin() + 39);
    EXPECT_TRUE(AtrStopIndicator().ComputeLive(InputOver(flipping), Stop(14, 1)).IsEmpty());
    const std::vector<vc::core::market::FootprintCandle> one(forty.begin(), forty.begin() + 1);
    EXPECT_TRUE(AtrStopIndicator().ComputeLive(InputOver(one), Stop(1, 1)).IsEmpty());
    EXPECT_TRUE(AtrStopIndicator().ComputeClosed(InputOver(one), Stop(1, 1)).IsEmpty());
}

TEST(AtrStopTest, LegendAndHandEditedSettings) {
    const AtrStopIndicator indicator;
    EXPECT_EQ(indicator.Describe(AtrStopSettings{}), "(14, 3)");
    EXPECT_EQ(indicator.Describe(Stop(10, 2.5)), "(10, 2.5)");
    // 1.125 is exact in binary, so this pins rounding to two decimals with the half going up.
    EXPECT_EQ(indicator.Describe(Stop(10, 1.125)), "(10, 1.13)");
    // Settings of another indicator's type give an empty legend instead of a failure.
    EXPECT_EQ(indicator.Describe(CrtSettings{}), "");

    const auto candles = FortyCandles();
    // A period below 1 is taken as 1: the first stop lies on the first candle.
    for (int period : {0, -1, -2147483647 - 1}) {
        const auto stops = AtrStopIndicator::Compute(candles, period, 3);
        EXPECT_FALSE(std::isnan(stops.Stop[0])) << period;
    }
    // With the largest int as period the average never fills, so even the last candle has no stop.
    const auto none = AtrStopIndicator::Compute(candles, 2147483647, 3);
    EXPECT_TRUE(std::isnan(none.Stop[39]));
    // The results are dropped on purpose: these calls only have to return for zero, negative and
    // huge multipliers.
    for (double multiplier : {0.0, -1.0, 1e308}) {
        AtrStopSettings s = Stop(14, multiplier);
        s.LineWidth = 2147483647;
        s.LongColor = "";
        (void)indicator.ComputeClosed(InputOver(candles), s);
        (void)indicator.ComputeLive(InputOver(candles), s);
    }
}

}  // namespace
