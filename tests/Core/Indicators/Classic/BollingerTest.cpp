/*
 * Checks Bollinger bands: a moving average of the closes with a line above and below it at a
 * multiple of the population standard deviation. Bands computes the three series, and
 * ComputeClosed and ComputeLive turn them into segments, split at the forming candle. With
 * OnlyWhenRanging set, both first consult the heads-up display snapshot in the input and draw
 * nothing while it trends. InputWith supplies that snapshot, and a null one does not hide the
 * bands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Core/Analysis/HudSnapshot.h"
#include "Core/Indicators/Classic/BollingerIndicator.h"
#include "Support/IndicatorInputs.h"
#include "Support/PriceSeries.h"

using namespace vc::core::indicators;
using vc::core::analysis::HudSnapshot;
using vc::core::analysis::TrendDirection;
using vc::test::CandlesClosingAt;
using vc::test::FortyCandles;

namespace {

// A heads-up display whose three timeframes trend (or, for ranging, two of three have no trend).
std::shared_ptr<const HudSnapshot> Hud(bool ranging) {
    auto hud = std::make_shared<HudSnapshot>();
    // The trending case still has one timeframe without direction, and its other two disagree. One
    // None out of three is therefore not enough to count as ranging, whereas two are.
    hud->Directions = ranging ? std::vector<TrendDirection>{TrendDirection::None, TrendDirection::None, TrendDirection::Bullish}
                              : std::vector<TrendDirection>{TrendDirection::Bullish, TrendDirection::Bearish, TrendDirection::None};
    return hud;
}

IndicatorInput InputWith(const std::vector<vc::core::market::FootprintCandle>& candles,
                         std::shared_ptr<const HudSnapshot> hud) {
    return {candles, vc::core::market::Instruments::Get("MES"), vc::core::market::Timeframes::M1, std::move(hud)};
}

TEST(BollingerTest, KnownBandsOnThePopulationDeviation) {
    const auto candles = FortyCandles();
    const auto bands = BollingerIndicator::Bands(candles, 20, 2);
    // Twenty closes are needed, so index 18 is the last candle without bands and index 19 the
    // first with them.
    EXPECT_TRUE(std::isnan(bands.Middle[18]) && std::isnan(bands.Upper[18]) && std::isnan(bands.Lower[18]));
    const struct {
        int Index;
        double Middle, Upper, Lower;
    } cases[] = {
        {19, 102.35, 105.15802421641979, 99.5419757835802},
        {20, 102.3375, 105.18914426252645, 99.48585573747356},
        {39, 102.0125, 106.20020521885198, 97.82479478114803},
    };
    for (const auto& c : cases) {
        const auto i = static_cast<size_t>(c.Index);
        EXPECT_NEAR(bands.Middle[i], c.Middle, 1e-9) << c.Index;
        EXPECT_NEAR(bands.Upper[i], c.Upper, 1e-9) << c.Index;
        EXPECT_NEAR(bands.Lower[i], c.Lower, 1e-9) << c.Index;
    }
    // A period below 2 is taken as 2.
    const auto two = BollingerIndicator::Bands(candles, 1, 0.5);
    // The window holds two closes 0.75 apart around 100.875. Their population deviation is 0.375,
    // and half of it puts the bands 0.1875 away. The sample deviation, about 0.53, would give
    // different bands.
    EXPECT_NEAR(two.Upper[2], 101.0625, 1e-9);
    EXPECT_NEAR(two.Lower[2], 100.6875, 1e-9);
}

TEST(BollingerTest, SegmentsStartOnThe21stCandleInBandMiddleOrder) {
    const auto candles = FortyCandles();
    BollingerSettings s;
    s.LineWidth = 3;
    const Overlay closed = BollingerIndicator().ComputeClosed(InputWith(candles, nullptr), s);
    // 19 segments per line over the 39 closed candles: joins 19-20 … 37-38.
    ASSERT_EQ(closed.Segments().size(), 57u);
    EXPECT_EQ(closed.Segments()[0].StartTime, 19 * 60);
    EXPECT_EQ(closed.Segments()[0].EndTime, 20 * 60);
    EXPECT_NEAR(closed.Segments()[0].StartPrice, 105.15802421641979, 1e-9);
    EXPECT_NEAR(closed.Segments()[19].StartPrice, 99.5419757835802, 1e-9);
    EXPECT_EQ(closed.Segments()[0].Color, "#ffffd600");
    EXPECT_EQ(closed.Segments()[19].Color, "#ffffd600");
    EXPECT_EQ(closed.Segments()[38].Color, "#ff9e9e9e");
    EXPECT_NEAR(closed.Segments()[38].StartPrice, 102.35, 1e-9);
    EXPECT_EQ(closed.Segments()[38].Width, 3);

    s.ShowMiddle = false;
    const Overlay live = BollingerIndicator().ComputeLive(InputWith(candles, nullptr), s);
    // The live part is the single join 38-39 for each line still shown, here the upper band and
    // then the lower one.
    ASSERT_EQ(live.Segments().size(), 2u);
    EXPECT_EQ(live.Segments()[0].EndTime, 39 * 60);
    EXPECT_NEAR(live.Segments()[0].EndPrice, 106.20020521885198, 1e-9);
    EXPECT_NEAR(live.Segments()[1].EndPrice, 97.82479478114803, 1e-9);
}

TEST(BollingerTest, AFlatSeriesPutsTheBandsOnTheMiddleLine) {
    const auto flat = CandlesClosingAt(std::vector<double>(25, 4100.25));
    const Overlay closed = BollingerIndicator().ComputeClosed(InputWith(flat, nullptr), BollingerSettings{});
    // Of 25 candles 24 are closed, which leaves the joins 19-20 to 22-23: 4 for each of the three
    // lines.
    ASSERT_EQ(closed.Segments().size(), 12u);
    for (const Segment& s : closed.Segments()) {
        // The comparison is exact on purpose. A rounding error in the variance would move the
        // bands off the middle or, if it went below zero, make the square root NaN.
        EXPECT_EQ(s.StartPrice, 4100.25);
        EXPECT_EQ(s.EndPrice, 4100.25);
    }
}

TEST(BollingerTest, HiddenWhileTheHeadsUpDisplayTrends) {
    const auto candles = FortyCandles();
    // OnlyWhenRanging is on by default, and the first two checks depend on that.
    BollingerSettings s;
    const BollingerIndicator bollinger;
    EXPECT_TRUE(bollinger.ComputeClosed(InputWith(candles, Hud(false)), s).IsEmpty());
    EXPECT_TRUE(bollinger.ComputeLive(InputWith(candles, Hud(false)), s).IsEmpty());
    EXPECT_FALSE(bollinger.ComputeClosed(InputWith(candles, Hud(true)), s).IsEmpty());
    EXPECT_FALSE(bollinger.ComputeLive(InputWith(candles, nullptr), s).IsEmpty());
    // With the option off the trending snapshot no longer matters.
    s.OnlyWhenRanging = false;
    EXPECT_FALSE(bollinger.ComputeClosed(InputWith(candles, Hud(false)), s).IsEmpty());
    EXPECT_FALSE(bollinger.ComputeLive(InputWith(candles, Hud(false)), s).IsEmpty());
}

TEST(BollingerTest, HandEditedSettings) {
    const auto candles = FortyCandles();
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int, so
    // its negation would not be an int literal.
    for (int period : {0, -1, 2147483647, -2147483647 - 1}) {
        BollingerSettings s;
        s.Period = period;
        s.LineWidth = period;
        s.Multiplier = 1e308;
        s.BandColor = "#fff";
        s.MiddleColor.reset();
        const Overlay closed = BollingerIndicator().ComputeClosed(InputWith(candles, nullptr), s);
        // Periods below 2 are taken as 2; a period longer than the chart draws nothing.
        EXPECT_EQ(closed.Segments().empty(), period == 2147483647) << period;
        (void)BollingerIndicator().ComputeLive(InputWith(candles, nullptr), s);
    }
}

}  // namespace
