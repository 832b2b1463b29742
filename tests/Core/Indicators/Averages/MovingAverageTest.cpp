/*
 * Checks the simple and exponential averages and the chart lines drawn from them. Averages returns
 * one value per candle, NaN until the period is filled, and the indicators join neighbouring
 * values into segments coloured by direction or in one fixed colour. The last candle of an input
 * is the one still forming: ComputeClosed stops before it, and ComputeLive draws the single
 * segment that reaches it. The test candles open 60 s apart from time 0, so candle i starts at 60
 * * i.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Core/Indicators/Averages/Averages.h"
#include "Core/Indicators/Averages/EmaIndicator.h"
#include "Core/Indicators/Averages/SmaIndicator.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Support/IndicatorInputs.h"

using namespace vc::core::indicators;
using vc::test::CandlesClosingAt;
using vc::test::InputOver;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const std::string Rising = "#ff2f81f7";
const std::string Falling = "#ffe5534b";

void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // NaN compares unequal even to itself, so the unfilled places need a check of their own.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << "at " << i << ": " << actual[i];
        else
            EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "at " << i;
    }
}

MovingAverageSettings Period(int period) {
    MovingAverageSettings s;
    s.Period = period;
    return s;
}

TEST(MovingAverageTest, AveragesMatchKnownValues) {
    // The exponential average starts from the simple one and then moves by 2 / (period + 1) of the
    // distance to each close. Period 3 starts at 11 and moves by half: 9 gives 10, 8 gives 9, 14
    // gives 11.5. Period 4 starts at 10.5 and moves by 0.4: 8 gives 9.5, 14 gives 11.3. The
    // standard deviation divides by the period, not by one less, hence sqrt(2 / 3) for 10, 11, 12.
    const auto candles = CandlesClosingAt({10, 11, 12, 9, 8, 14});
    const std::vector<double> sma3 = Averages::Simple(candles, 3);
    ExpectValues(sma3, {NaN, NaN, 11, 32.0 / 3, 29.0 / 3, 31.0 / 3});
    ExpectValues(Averages::Exponential(candles, 3), {NaN, NaN, 11, 10, 9, 11.5});
    ExpectValues(Averages::Exponential(candles, 4), {NaN, NaN, NaN, 10.5, 9.5, 11.3});
    ExpectValues(Averages::Exponential(candles, 7), std::vector<double>(6, NaN));
    ExpectValues(Averages::Simple(candles, 1), {10, 11, 12, 9, 8, 14});
    ExpectValues(Averages::StandardDeviation(candles, sma3, 3),
                 {NaN, NaN, std::sqrt(2.0 / 3),
                  std::sqrt((std::pow(11 - 32.0 / 3, 2) + std::pow(12 - 32.0 / 3, 2) + std::pow(9 - 32.0 / 3, 2)) / 3),
                  std::sqrt((std::pow(12 - 29.0 / 3, 2) + std::pow(9 - 29.0 / 3, 2) + std::pow(8 - 29.0 / 3, 2)) / 3),
                  std::sqrt((std::pow(9 - 31.0 / 3, 2) + std::pow(8 - 31.0 / 3, 2) + std::pow(14 - 31.0 / 3, 2)) / 3)});
    EXPECT_EQ(Averages::Nan(2).size(), 2u);
}

TEST(MovingAverageTest, EqualWindowsGiveEqualAveragesWhateverCameBefore) {
    std::vector<double> closes;
    // Every window of three holds 0.1, 0.2 and 0.7 in some rotation. The averages must be equal to
    // the last bit, which a running sum or one that depends on the order of its terms would not
    // guarantee.
    for (int i = 0; i < 300; ++i) closes.push_back(i % 3 == 0 ? 0.1 : (i % 3 == 1 ? 0.2 : 0.7));
    const auto candles = CandlesClosingAt(closes);
    const std::vector<double> sma = Averages::Simple(candles, 3);
    for (size_t i = 3; i < sma.size(); ++i) ASSERT_EQ(sma[i], sma[2]) << i;
    const Overlay overlay = SmaIndicator().ComputeClosed(InputOver(candles), Period(3));
    // A drop in the last bit alone would colour a flat step as falling.
    for (const Segment& s : overlay.Segments()) ASSERT_EQ(s.Color, Rising);
}

TEST(MovingAverageTest, TheClosedLineStartsAtTheFirstAverageAndTheLiveSegmentReachesTheFormingCandle) {
    const auto candles = CandlesClosingAt({10, 11, 12, 9, 8, 14});
    const IndicatorInput input = InputOver(candles);
    const SmaIndicator smaIndicator;
    const EmaIndicator emaIndicator;
    // The casts give the list a single element type, as the two indicators are of different
    // classes.
    for (const MovingAverageIndicator* indicator : {static_cast<const MovingAverageIndicator*>(&smaIndicator),
                                                    static_cast<const MovingAverageIndicator*>(&emaIndicator)}) {
        // Five of the six candles are closed and the first average belongs to candle 2, so the
        // line has two segments: 120 to 180 and 180 to 240.
        const Overlay closed = indicator->ComputeClosed(input, Period(3));
        ASSERT_EQ(closed.Segments().size(), 2u) << indicator->Key();
        EXPECT_EQ(closed.Segments()[0].StartTime, 120);  // candle period - 1
        EXPECT_EQ(closed.Segments()[0].EndTime, 180);
        EXPECT_EQ(closed.Segments()[1].EndTime, 240);  // the last closed candle
        EXPECT_TRUE(closed.Markers().empty() && closed.Zones().empty());

        const Overlay live = indicator->ComputeLive(input, Period(3));
        ASSERT_EQ(live.Segments().size(), 1u);
        EXPECT_EQ(live.Segments()[0].StartTime, 240);
        EXPECT_EQ(live.Segments()[0].EndTime, 300);
        // Both averages rise on the closing 14: the simple one from 29/3 to 31/3, the exponential
        // one from 9 to 11.5.
        EXPECT_EQ(live.Segments()[0].Color, Rising);
        EXPECT_EQ(live.Segments()[0].Width, 2);
        EXPECT_FALSE(live.Segments()[0].Dashed);
        EXPECT_EQ(live.Segments()[0].Label, "");
    }
    const Overlay sma = SmaIndicator().ComputeClosed(input, Period(3));
    EXPECT_DOUBLE_EQ(sma.Segments()[0].StartPrice, 11);
    EXPECT_DOUBLE_EQ(sma.Segments()[0].EndPrice, 32.0 / 3);
    EXPECT_EQ(sma.Segments()[0].Color, Falling);
    const Overlay ema = EmaIndicator().ComputeLive(input, Period(3));
    EXPECT_DOUBLE_EQ(ema.Segments()[0].StartPrice, 9);
    EXPECT_DOUBLE_EQ(ema.Segments()[0].EndPrice, 11.5);
}

TEST(MovingAverageTest, FewCandlesGiveFewSegments) {
    const SmaIndicator sma;
    // The third candle is still forming, so no average of three closed candles exists yet. A live
    // segment needs two averages, which a single candle cannot give even with period 1.
    const auto three = CandlesClosingAt({1, 2, 3});
    EXPECT_TRUE(sma.ComputeClosed(InputOver(three), Period(3)).IsEmpty());  // two closed candles
    const auto one = CandlesClosingAt({5});
    EXPECT_TRUE(sma.ComputeLive(InputOver(one), Period(1)).IsEmpty());
    EXPECT_TRUE(sma.ComputeClosed(InputOver(one), Period(1)).IsEmpty());
    const auto two = CandlesClosingAt({5, 6});
    const Overlay live = sma.ComputeLive(InputOver(two), Period(1));
    ASSERT_EQ(live.Segments().size(), 1u);
    EXPECT_EQ(live.Segments()[0].StartTime, 0);
    EXPECT_EQ(live.Segments()[0].EndTime, 60);
}

TEST(MovingAverageTest, APeriodBelowOneJoinsTheClosesAndAFlatStepCountsAsRising) {
    // Periods below one act as 1, where each average is the close itself. The closed closes 1, 2,
    // 2, 1 give three segments, and the final 0 is left to the live part.
    const auto candles = CandlesClosingAt({1, 2, 2, 1, 0});
    for (int period : {0, -4}) {
        const Overlay closed = SmaIndicator().ComputeClosed(InputOver(candles), Period(period));
        ASSERT_EQ(closed.Segments().size(), 3u) << period;
        EXPECT_EQ(closed.Segments()[0].EndPrice, 2);
        EXPECT_EQ(closed.Segments()[0].Color, Rising);
        EXPECT_EQ(closed.Segments()[1].Color, Rising);  // 2 -> 2
        EXPECT_EQ(closed.Segments()[2].Color, Falling);
    }
}

TEST(MovingAverageTest, AFixedColourAndWidthApplyToEverySegment) {
    MovingAverageSettings s = Period(1);
    s.ColorByDirection = false;
    s.Color = "#ffe6edf3";
    s.LineWidth = 4;
    // The closed closes 1, 3, 2 rise and then fall, so colouring by direction would give two
    // colours here.
    const auto candles = CandlesClosingAt({1, 3, 2, 5});
    const Overlay closed = EmaIndicator().ComputeClosed(InputOver(candles), s);
    ASSERT_EQ(closed.Segments().size(), 2u);
    for (const Segment& segment : closed.Segments()) {
        EXPECT_EQ(segment.Color, "#ffe6edf3");
        EXPECT_EQ(segment.Width, 4);
    }
}

TEST(MovingAverageTest, FurtherInstancesCycleThroughTheExtraPeriodsAndColours) {
    // Instance 1 keeps the default settings, and from 2 on the four extras repeat: instance 6 is
    // back at the first extra, and 9 lands on the fourth because (9 - 2) % 4 = 3. Instance 0 is
    // treated like 1.
    const struct {
        int Instance;
        int Period;
        const char* Color;  // null: coloured by direction
    } cases[] = {{1, 20, nullptr},     {2, 50, "#fff2cc60"}, {3, 200, "#ffa371f7"}, {4, 100, "#ff39c5cf"},
                 {5, 10, "#ffdb6d28"}, {6, 50, "#fff2cc60"}, {9, 10, "#ffdb6d28"},  {0, 20, nullptr}};
    const SmaIndicator sma;
    for (const auto& c : cases) {
        const auto s = sma.NewInstanceSettings(c.Instance).As<MovingAverageSettings>();
        EXPECT_EQ(s.Period, c.Period) << c.Instance;
        EXPECT_EQ(s.ColorByDirection, c.Color == nullptr) << c.Instance;
        // Where no extra colour applies, Color must keep its default value.
        EXPECT_EQ(s.Color, c.Color ? std::optional<std::string>(c.Color) : MovingAverageSettings{}.Color);
        EXPECT_EQ(s.RisingColor, MovingAverageSettings{}.RisingColor);
    }
}

TEST(MovingAverageTest, TheLegendShowsThePeriod) {
    EXPECT_EQ(SmaIndicator().Describe(Period(21)), "(21)");
    EXPECT_EQ(EmaIndicator().Describe(Period(200)), "(200)");
    // Settings of another type, including the plain base type, yield an empty legend rather than
    // an error.
    EXPECT_EQ(SmaIndicator().Describe(CrtSettings{}), "");
    EXPECT_EQ(SmaIndicator().Describe(IndicatorSettings()), "");
}

}  // namespace
