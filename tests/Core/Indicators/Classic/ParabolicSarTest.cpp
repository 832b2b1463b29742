/*
 * Checks the parabolic SAR twice over: as the raw series that Compute gives for a start, an
 * increment and a maximum of the acceleration, and as the dots that ComputeClosed and ComputeLive
 * draw from it. The numeric tests pin the stop, its trend flag and the acceleration candle by
 * candle. The drawing tests then check how candle indexes turn into markers, and that extreme
 * settings still give a full set of dots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Indicators/Classic/ParabolicSarIndicator.h"
#include "Support/IndicatorInputs.h"
#include "Support/PriceSeries.h"

using namespace vc::core::indicators;
using vc::test::CandlesOf;
using vc::test::FortyCandles;
using vc::test::InputOver;
using vc::test::Ohlc;

namespace {

TEST(ParabolicSarTest, KnownValuesThroughTwoReversals) {
    const auto candles = FortyCandles();
    const auto series = ParabolicSarIndicator::Compute(candles, 0.02, 0.02, 0.2);
    // The first candle has a trend but no stop yet, so readers of Sar must expect NaN at index 0.
    EXPECT_TRUE(std::isnan(series.Sar[0]));
    EXPECT_TRUE(series.Up[0]);
    const struct {
        int Index;
        double Sar;
        bool Up;
    } cases[] = {
        {1, 99.0, true},   {2, 99.0, true},   {11, 102.38620146785485, true}, {12, 102.5, true},
        {13, 105.5, false},  // the reversal: at the previous extreme, already in the new colour
        {14, 105.44, false}, {26, 97.5, true}, {39, 102.92461189521154, true},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(series.Sar[static_cast<size_t>(c.Index)], c.Sar, 1e-9) << c.Index;
        EXPECT_EQ(series.Up[static_cast<size_t>(c.Index)], c.Up) << c.Index;
    }
}

TEST(ParabolicSarTest, TheAccelerationStopsAtItsMaximum) {
    // Ten candles, each a new high: the acceleration would climb 0.1 a candle.
    std::vector<Ohlc> rising;
    for (int i = 0; i < 10; ++i) rising.push_back({10.0 + i, 11.0 + i, 9.5 + i, 10.5 + i});
    const auto candles = CandlesOf(rising);
    const auto capped = ParabolicSarIndicator::Compute(candles, 0.1, 0.1, 0.2);
    // Entry i - 1 belongs to candle i. Sar[2] would be 9.5 + 0.2 * (12 - 9.5) = 10 but is held at
    // 9.5, the lower of the two lows before it; then 9.5 + 0.2 * (13 - 9.5) = 10.2.
    const std::vector<double> expected = {9.5, 9.5, 10.2, 10.96, 11.768, 12.6144, 13.49152, 14.393216, 15.3145728};
    for (size_t i = 1; i < 10; ++i) EXPECT_NEAR(capped.Sar[i], expected[i - 1], 1e-9) << i;
    const auto uncapped = ParabolicSarIndicator::Compute(candles, 0.1, 0.1, 1.0);
    // Here the acceleration has reached 0.9, and 15.5 + 0.9 * (19 - 15.5) = 18.65 is cut back to
    // the low of candle 7.
    EXPECT_NEAR(uncapped.Sar[9], 16.5, 1e-9);
}

TEST(ParabolicSarTest, ALowEqualToTheSarDoesNotReverse) {
    // The second candle's low touches the SAR (the first low), and its high only equals the extreme.
    const auto candles = CandlesOf({{9, 10, 8, 9}, {9, 10, 8, 9.5}, {9.5, 11, 9, 10.5}, {10.5, 11.5, 10, 11}});
    const auto series = ParabolicSarIndicator::Compute(candles, 0.02, 0.02, 0.2);
    EXPECT_EQ(series.Up, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(series.Sar[1], 8);
    EXPECT_EQ(series.Sar[2], 8);  // held at the lows before
    // Unheld it would be 8 + 0.04 * (11 - 8) = 8.12, above the low of candle 1.
    EXPECT_EQ(series.Sar[3], 8);
    // The acceleration rose at candles 2 and 3 only, not at 1: 0.06 at candle 4.
    const auto higher = ParabolicSarIndicator::Compute(
        CandlesOf({{9, 10, 8, 9}, {9, 10, 8, 9.5}, {9.5, 11, 9, 10.5}, {10.5, 11.5, 10, 11}, {11, 12, 10.5, 11.5}}),
        0.02, 0.02, 0.2);
    EXPECT_NEAR(higher.Sar[4], 8 + 0.06 * 3.5, 1e-12);
}

TEST(ParabolicSarTest, DotsFromTheSecondCandleColouredByTheTrend) {
    const auto candles = FortyCandles();
    ParabolicSarSettings s;
    s.DotSize = 4;
    const Overlay closed = ParabolicSarIndicator().ComputeClosed(InputOver(candles), s);
    ASSERT_EQ(closed.Markers().size(), 38u);  // candles 1 … 38
    EXPECT_EQ(closed.Markers()[0], (Marker{60, 99.0, "dot", "#ff2ea67a", "", 1, 4, 0, 0}));
    // Markers start at candle 1, so marker 12 is candle 13, where the trend turns.
    EXPECT_EQ(closed.Markers()[12].Time, 13 * 60);
    EXPECT_EQ(closed.Markers()[12].Color, "#ffe5534b");
    const Overlay live = ParabolicSarIndicator().ComputeLive(InputOver(candles), s);
    ASSERT_EQ(live.Markers().size(), 1u);
    EXPECT_EQ(live.Markers()[0].Time, 39 * 60);
    EXPECT_NEAR(live.Markers()[0].Price, 102.92461189521154, 1e-9);
    // With one candle there is no closed one, and the live one has no stop to draw.
    const std::vector<vc::core::market::FootprintCandle> one(candles.begin(), candles.begin() + 1);
    EXPECT_TRUE(ParabolicSarIndicator().ComputeLive(InputOver(one), s).IsEmpty());
    EXPECT_TRUE(ParabolicSarIndicator().ComputeClosed(InputOver(one), s).IsEmpty());
}

TEST(ParabolicSarTest, HandEditedSettings) {
    const auto candles = FortyCandles();
    for (double value : {0.0, -1.0, 1e308}) {
        ParabolicSarSettings s;
        // Only the count is checked: odd accelerations and dot sizes must not drop a dot.
        s.Start = s.Increment = s.Maximum = value;
        s.DotSize = value < 0 ? -1 : 2147483647;
        s.UpColor = "";
        const Overlay closed = ParabolicSarIndicator().ComputeClosed(InputOver(candles), s);
        EXPECT_EQ(closed.Markers().size(), 38u) << value;
    }
}

}  // namespace
