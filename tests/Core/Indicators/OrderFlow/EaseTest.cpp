/*
 * Checks how easily price moved per contract on each side of the open, and how that compares with
 * recent candles. The raw value of a candle is divided by the median of earlier positive values,
 * the two ratios decide whether a side is confirmed, and the result is drawn as a pair of bars in
 * a strip. The tests follow these stages in that order, with inputs chosen so that the medians are
 * easy to see.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/OrderFlow/EaseIndicator.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;
using Raw = EaseIndicator::Raw;

namespace {

// Opens at 100, travels `up` ticks above and `down` ticks below it, with `buy` contracts bought
// and `sell` sold.
FootprintCandle Moved(double time, double up, double buy, double down, double sell, double tickSize = 0.25) {
    // The volume sits at tick 400, the open of 100 at a tick size of 0.25. A tick size of 0 makes
    // the candle flat, for the case that must not divide by it.
    FootprintCandle c(time, 100, 100 + up * tickSize, 100 - down * tickSize, 100, tickSize);
    if (buy > 0) c.AddVolume(400, buy, true);
    if (sell > 0) c.AddVolume(400, sell, false);
    return c;
}

// Six ticks up on 3 bought contracts give 6 / 3 = 2; two ticks down on 4 sold give 0.5. A side
// without movement or volume reads 0, which the median later leaves out.
TEST(EaseTest, RawEase) {
    struct Case {
        const char* name;
        FootprintCandle candle;
        double bullish;
        double bearish;
    } cases[] = {
        {"ticks per contract on each side", Moved(0, 6, 3, 2, 4), 2, 0.5},
        {"no move above the open", Moved(0, 0, 3, 2, 4), 0, 0.5},
        {"no buy volume", Moved(0, 6, 0, 2, 4), 0, 0.5},
        {"no volume at all", Moved(0, 6, 0, 2, 0), 0, 0},
        {"no tick size", Moved(0, 6, 3, 2, 4, 0), 0, 0},
    };
    for (const Case& c : cases) {
        const Raw raw = EaseIndicator::RawEase(c.candle);
        EXPECT_EQ(raw.Bullish, c.bullish) << c.name;
        EXPECT_EQ(raw.Bearish, c.bearish) << c.name;
    }
}

TEST(EaseTest, MedianOfTheEarlierPositiveSamples) {
    // Ten earlier samples, positive on the bullish side only from position 2 on.
    std::vector<Raw> raw = {{0, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1},
                            {9, 1}, {10, 1}, {12, 1}};
    using Side = EaseIndicator::Side;
    // At least ten positive samples are needed, or the answer is 0. The candle's own position is
    // excluded: at 11 the window ends at 10, one sample short; at 12 it includes the value 10, and
    // 11 / 5.5 = 2. The window of 50 is simply cut off at the start of the list.
    EXPECT_EQ(EaseIndicator::AgainstMedian(11, raw, 50, Side::Bullish, 11), 0);      // nine positive samples
    EXPECT_EQ(EaseIndicator::AgainstMedian(12, raw, 50, Side::Bullish, 11), 2);      // 1 … 10: median 5.5
    EXPECT_EQ(EaseIndicator::AgainstMedian(12, raw, 50, Side::Bullish, 0), 0);
    EXPECT_EQ(EaseIndicator::AgainstMedian(10, raw, 50, Side::Bearish, 3), 3);       // ten 1s
    EXPECT_EQ(EaseIndicator::AgainstMedian(11, raw, 10, Side::Bullish, 6), 0);       // positions 1 … 10: nine
    EXPECT_EQ(EaseIndicator::AgainstMedian(12, raw, 9, Side::Bullish, 11), 0);       // positions 3 … 11: nine
}

TEST(EaseTest, Confirmation) {
    // Ten samples of 2 on each side, then the candle's own values.
    const auto evaluate = [](double bull, double bear, const EaseSettings& s) {
        // With a median of 2, each ratio is half the value passed in: 3 gives 1.5.
        std::vector<Raw> raw(10, Raw{2, 2});
        raw.push_back({bull, bear});
        return EaseIndicator::Evaluate(10, raw, s);
    };
    // The confirming side may equal its minimum of 150 %, but the opposing side must stay strictly
    // below its maximum of 100 %.
    EaseSettings s;
    struct Case {
        const char* name;
        double bull;
        double bear;
        EaseReading expected;
    } cases[] = {
        {"exactly 150 % is confirmed", 3, 1, {1.5, 0.5, EaseConfirmation::Bullish}},
        {"just below", 2.98, 1, {1.49, 0.5, EaseConfirmation::None}},
        {"the other side at exactly 100 % blocks it", 3, 2, {1.5, 1, EaseConfirmation::None}},
        {"bearish", 1.8, 4, {0.9, 2, EaseConfirmation::Bearish}},
        {"no values", 0, 0, {0, 0, EaseConfirmation::None}},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.bull, c.bear, s), c.expected) << c.name;
    EaseSettings loose;
    loose.OpposingMaxPercent = 300;  // above the confirmation: both sides can confirm at once
    // When both sides qualify, neither wins.
    EXPECT_EQ(evaluate(4, 4, loose), (EaseReading{2, 2, EaseConfirmation::None}));
    EXPECT_EQ(evaluate(4, 1, loose), (EaseReading{2, 0.5, EaseConfirmation::Bullish}));
}

TEST(EaseTest, BarsInTheStrip) {
    // Ten candles of ease 1 on both sides, then one of 4.5 bullish and 0.5 bearish; the forming one.
    std::vector<FootprintCandle> candles;
    for (int i = 0; i < 10; ++i) candles.push_back(Moved(60.0 * i, 2, 2, 2, 2));
    // Up 9 ticks on 2 contracts is 4.5 times the median of 1, and down 1 on 2 is 0.5, so the
    // bullish side is confirmed.
    candles.push_back(Moved(600, 9, 2, 1, 2));
    candles.push_back(Moved(660, 3, 2, 2, 2));
    const auto es = vc::core::market::Instruments::Get("ES");
    const IndicatorInput input(candles, es, vc::core::market::Timeframes::M1);
    const Indicator& indicator = IndicatorCatalog::All()->At("ease");
    ASSERT_NE(dynamic_cast<const EaseIndicator*>(&indicator), nullptr);

    // The first ten candles have no baseline; the eleventh is capped at 3 × the median.
    const Overlay closed = indicator.ComputeClosed(input, EaseSettings{});
    // Bar heights are the ratio divided by the cap of 3: 4.5 is cut to 3 and fills the strip at 1,
    // while the bearish 0.5 becomes -0.5 / 3. The confirmed bar keeps its full colour.
    const std::vector<PanelBar> expected = {{600, 1, "#3ddc97", true}, {600, -0.5 / 3, "#99ff6b5e", false}};
    EXPECT_EQ(closed.PanelBars(), expected);

    const Overlay live = indicator.ComputeLive(input, EaseSettings{});
    // The ratios are 1.5 and 1. The opposing side at exactly 100 % blocks the confirmation, so
    // both bars stay faded.
    const std::vector<PanelBar> forming = {{660, 0.5, "#993ddc97", false}, {660, -1.0 / 3, "#99ff6b5e", false}};
    EXPECT_EQ(live.PanelBars(), forming);
    const std::vector<FootprintCandle> one = {candles[0]};
    EXPECT_TRUE(indicator.ComputeLive(IndicatorInput(one, es, vc::core::market::Timeframes::M1), EaseSettings{}).IsEmpty());

    // Unconfirmed bars get the alpha 99, which is 153 of 255 or 60 %.
    EXPECT_EQ(EaseIndicator::ColorOf("#3ddc97", false), "#993ddc97");
    EXPECT_EQ(EaseIndicator::ColorOf("#3ddc97", true), "#3ddc97");
    EXPECT_TRUE(EaseIndicator::Analyze({}, EaseSettings{}, 0).empty());
}

}  // namespace
