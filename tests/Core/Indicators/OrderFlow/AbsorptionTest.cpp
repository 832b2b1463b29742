/*
 * Checks absorption detection on small hand-built candles, first the pure calculations and then
 * the indicator as the catalogue hands it out. Candle turns a short list of price levels into a
 * footprint, and the expected values follow from those few numbers by hand. The effort tests share
 * a generated series whose last candle is the one judged, and run it through both the closed and
 * the live way of summing. Marker placement is tested separately from ready-made signals, so a
 * failure there does not depend on detection.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/OrderFlow/AbsorptionIndicator.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;

namespace {

struct Level {
    double Price;
    double Buy;
    double Sell;
};

// Prices become tick indexes by multiplying by 4, the inverse of the 0.25 tick size: 100.5 becomes
// 402. The cast truncates, so levels must be multiples of 0.25 or the volume lands on a lower
// tick. A side with size 0 is not added at all.
FootprintCandle Candle(double time, double open, double high, double low, double close,
                       std::initializer_list<Level> levels) {
    FootprintCandle c(time, open, high, low, close, 0.25);
    for (const Level& l : levels) {
        const auto ticks = static_cast<std::int32_t>(l.Price * 4);
        if (l.Buy > 0) c.AddVolume(ticks, l.Buy, true);
        if (l.Sell > 0) c.AddVolume(ticks, l.Sell, false);
    }
    return c;
}

using Abs = AbsorptionIndicator;

// The percentage is the wick's share of the candle's whole volume. In the second row 40 + 19.5 of
// 100 contracts lie in the wick, so 59.5 rounds to 60 and meets the minimum, while 59.4 rounds
// down and fails. The dominance compares the two sides inside the wick: 10 bought against 70 sold
// gives Bid, 35 against 35 Balanced.
TEST(AbsorptionTest, WickAbsorption) {
    AbsorptionSettings defaults;
    struct Case {
        const char* name;
        FootprintCandle candle;
        std::optional<WickAbsorption> expected;
    } cases[] = {
        // Rising candle 100 → 101, high 103: the upper wick is 102.. 103, two thirds of the range.
        {"59.4 % rounds to 59 and fails 60", Candle(0, 100, 103, 100, 101, {{102, 40, 19.4}, {100.5, 40.6, 0}}),
         std::nullopt},
        {"59.5 % rounds to 60 and passes", Candle(0, 100, 103, 100, 101, {{102, 40, 19.5}, {100.5, 40.5, 0}}),
         WickAbsorption{true, 60, WickDominance::Ask}},
        {"the close's own level is not in the wick", Candle(0, 100, 103, 100, 101, {{101, 90, 0}, {102, 10, 0}}),
         std::nullopt},
        {"a doji examines its upper wick", Candle(0, 101, 103, 100, 101, {{103, 10, 70}, {100, 20, 0}}),
         WickAbsorption{true, 80, WickDominance::Bid}},
        {"a falling candle its lower wick", Candle(0, 103, 103, 100, 102, {{100.25, 35, 35}, {102, 30, 0}}),
         WickAbsorption{false, 70, WickDominance::Balanced}},
        // Wick 103.5 − 103 of a range of 3.5: 14 %, below 50 %.
        {"a short wick", Candle(0, 100, 103.5, 100, 103, {{103.25, 90, 0}, {101, 10, 0}}), std::nullopt},
        {"no volume", Candle(0, 100, 103, 100, 101, {}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Abs::DetectWickAbsorption(c.candle, defaults), c.expected) << c.name;

    // The level at the close, 101, stays out of the sums, so its 5 + 5 contracts are missing: 40 +
    // 1 bought, 19.5 sold, two levels.
    const auto wick = Abs::MeasureWick(Candle(0, 100, 103, 100, 101, {{102, 40, 19.5}, {103, 1, 0}, {101, 5, 5}}));
    EXPECT_EQ(wick.BuyVolume, 41);
    EXPECT_EQ(wick.SellVolume, 19.5);
    EXPECT_EQ(wick.Volume, 60.5);
    EXPECT_EQ(wick.Levels, 2);
    EXPECT_DOUBLE_EQ(Abs::WickSizePercent(Candle(0, 100, 103, 100, 101, {})), 200.0 / 3);
    // A candle without range has no wick to relate to it; the result is 0 instead of a division by
    // zero.
    EXPECT_EQ(Abs::WickSizePercent(Candle(0, 100, 100, 100, 100, {})), 0);
}

// Fifty-one flat candles of delta +10, then a candle that sold 40 but closed near its high.
std::vector<FootprintCandle> EffortSeries(std::size_t absorbedAt, double closeOfAbsorbed = 101.75) {
    // The flat candles fill indexes 0 to absorbedAt - 1, and the judged candle follows at index
    // absorbedAt. Open times are a minute apart and therefore unique, which EffortAt needs to find
    // the last candle by its time.
    std::vector<FootprintCandle> candles;
    for (std::size_t i = 0; i < absorbedAt; ++i)
        candles.push_back(Candle(60.0 * static_cast<double>(i), 100, 100, 100, 100, {{100, 10, 0}}));
    // Delta is -40, yet the default close of 101.75 lies at seven eighths of the range 100 to 102:
    // selling without a matching fall.
    candles.push_back(Candle(60.0 * static_cast<double>(absorbedAt), 101, 102, 100, closeOfAbsorbed, {{101, 0, 40}}));
    return candles;
}

// Needs a non-empty series. A candle without an entry in the result reads as 0, which the tests
// below compare with NoEffortSignal.
int EffortAt(const std::vector<FootprintCandle>& candles, const AbsorptionSettings& settings) {
    const auto signals = Abs::Analyze(candles, settings, 0, false);
    const auto it = signals.find(candles.back().OpenTime());
    return it == signals.end() ? 0 : it->second.EffortSignal;
}

TEST(AbsorptionTest, EffortAgainstResult) {
    AbsorptionSettings defaults;
    EXPECT_EQ(EffortAt(EffortSeries(49), defaults), Abs::NoEffortSignal);  // 49 earlier candles: no average
    EXPECT_EQ(EffortAt(EffortSeries(50), defaults), Abs::SellAbsorbed);
    // The running sums and the direct sums of the live part agree.
    const auto live = Abs::Analyze(EffortSeries(50), defaults, 50, true);
    // The analysis starts at index 50, the last candle, so the flat candles before it serve as its
    // history and get no entry.
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live.begin()->second.EffortSignal, Abs::SellAbsorbed);

    AbsorptionSettings noAverage;
    // A minimum of 0 drops the demand for a full average, so one earlier candle is enough.
    noAverage.MinEffortVsAveragePercent = 0;
    EXPECT_EQ(EffortAt(EffortSeries(1), noAverage), Abs::SellAbsorbed);
    AbsorptionSettings strong;
    // 40 / 10.6 is about 377 %, short of 400. The average includes the judged candle itself;
    // without it the ratio would be 40 / 10, exactly 400 %.
    strong.MinEffortVsAveragePercent = 400;  // 40 against an average of 10.6
    EXPECT_EQ(EffortAt(EffortSeries(50), strong), Abs::NoEffortSignal);
    AbsorptionSettings off;
    off.DetectEffortResult = false;
    EXPECT_EQ(EffortAt(EffortSeries(50), off), Abs::NoEffortSignal);
    // A close in the lower part agrees with the selling.
    EXPECT_EQ(EffortAt(EffortSeries(50, 100.25), defaults), Abs::NoEffortSignal);

    // A close exactly in the middle with no result threshold: a result of 0 is not above 0.
    AbsorptionSettings middle = noAverage;
    middle.ResultThresholdPercent = 0;
    const auto sum = [](std::int64_t, std::int64_t) { return 0.0; };
    // The tie is not symmetric: with the close at 101 in a range of 100 to 102, buying counts as
    // absorbed and the same amount of selling does not. The sums are 0 here because the average
    // plays no part.
    EXPECT_EQ(Abs::EvaluateEffortResult(1, Candle(0, 101, 102, 100, 101, {{101, 40, 0}}), sum, middle), Abs::BuyAbsorbed);
    EXPECT_EQ(Abs::EvaluateEffortResult(1, Candle(0, 101, 102, 100, 101, {{101, 0, 40}}), sum, middle),
              Abs::NoEffortSignal);

    // Zero, negative and extreme widths must end in no signal on both summing paths. The smallest
    // int is written as a subtraction because 2147483648 does not fit in an int literal.
    for (int bars : {0, -1, 2147483647, -2147483647 - 1}) {
        AbsorptionSettings hostile;
        hostile.EffortAverageBars = bars;
        EXPECT_EQ(EffortAt(EffortSeries(50), hostile), Abs::NoEffortSignal) << bars;
        EXPECT_TRUE(Abs::Analyze(EffortSeries(50), hostile, 50, true).empty()) << bars;
    }
}

TEST(AbsorptionTest, Markers) {
    AbsorptionSettings s;
    s.LabelOffsetPx = 3;
    const Abs::Signals signals = {
        {60, CandleAbsorption{WickAbsorption{true, 72, WickDominance::Ask}, Abs::SellAbsorbed, 103, 100}},
        {120, CandleAbsorption{WickAbsorption{false, 65, WickDominance::Balanced}, Abs::NoEffortSignal, 103, 100}},
        {180, CandleAbsorption{std::nullopt, Abs::BuyAbsorbed, 103, 100}},
    };
    // Distances are in ticks of 0.25 from the candle's high or low. Wick marks sit 2 ticks out
    // (103 + 0.5), effort arrows 4 (100 - 1) and effort badges 6 (100 - 1.5), so both kinds fit on
    // one candle without overlapping in price. Arrows above the candle point down, those below
    // point up.
    const Overlay overlay = Abs::BuildOverlay(signals, s, 0.25);
    const std::vector<Marker> expected = {
        {60, 103.5, "arrow", "#32cd32", "", -1, 4, 0, 0},
        {60, 103.5, "tag", "#32cd32", "72%", 1, 5, 18, 12},
        {60, 99, "arrow", "#00ffff", "", 1, 6, 0, 0},
        {60, 98.5, "badge", "#00ffff", "ABS ▲", -1, 5, 3, 12},
        {120, 99.5, "arrow", "#ffff00", "", 1, 4, 0, 0},
        {120, 99.5, "tag", "#ffff00", "65%", 1, 5, -18, 12},
        {180, 104, "arrow", "#ff00ff", "", -1, 6, 0, 0},
        {180, 104.5, "badge", "#ff00ff", "ABS ▼", 1, 5, 3, 12},
    };
    EXPECT_EQ(overlay.Markers(), expected);

    s.ShowWickLabels = false;
    s.ShowEffortLabels = false;
    // The label switches remove the tags and badges but leave the arrows: two for the wicks and
    // two for the effort signals.
    EXPECT_EQ(Abs::BuildOverlay(signals, s, 0.25).Markers().size(), 4u);
}

TEST(AbsorptionTest, ClosedAndLiveParts) {
    const Indicator& indicator = IndicatorCatalog::All()->At("absorption");
    ASSERT_NE(dynamic_cast<const Abs*>(&indicator), nullptr);
    const auto es = vc::core::market::Instruments::Get("ES");
    const auto& m1 = vc::core::market::Timeframes::M1;
    const AbsorptionSettings s;
    // A wick candle as the very first candle is never examined; as the forming one it is.
    const FootprintCandle wick = Candle(0, 100, 103, 100, 101, {{102, 40, 19.5}, {100.5, 40.5, 0}});
    const std::vector<FootprintCandle> first = {wick, Candle(60, 100, 100, 100, 100, {})};
    EXPECT_TRUE(indicator.ComputeClosed(IndicatorInput(first, es, m1), s).IsEmpty());
    EXPECT_TRUE(indicator.ComputeLive(IndicatorInput(first, es, m1), s).IsEmpty());
    const std::vector<FootprintCandle> only = {wick};
    EXPECT_TRUE(indicator.ComputeLive(IndicatorInput(only, es, m1), s).IsEmpty());
    // The wick candle is now last, with one candle before it, so the live part draws its arrow and
    // tag. The closed part leaves the last candle out and stays empty.
    const std::vector<FootprintCandle> forming = {Candle(0, 100, 100, 100, 100, {}), wick};
    const Overlay live = indicator.ComputeLive(IndicatorInput(forming, es, m1), s);
    ASSERT_EQ(live.Markers().size(), 2u);
    EXPECT_EQ(live.Markers()[0].Time, 0);
    EXPECT_TRUE(indicator.ComputeClosed(IndicatorInput(forming, es, m1), s).IsEmpty());
}

}  // namespace
