/*
 * Checks the drawing of a strong break through a pivot level and the engine that tracks those
 * levels. Most tests edit one scripted breakout, run it through Compute, which treats the last
 * candle as still forming, and compare the resulting lines, boxes and markers. Two tests drive
 * SignificantBreakoutEngine bar by bar instead, because it keeps state and must be fed consecutive
 * bars from 0. Candles are 300 seconds apart, so a time of 3600 is bar 12.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Indicators/Structure/KeyCandleIndicator.h"
#include "Core/Indicators/Structure/SignificantBreakoutEngine.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

namespace key_candle_test {

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;

namespace {

struct Ohlc {
    double Open, High, Low, Close;
};

std::vector<FootprintCandle> Candles(const std::vector<Ohlc>& bars) {
    std::vector<FootprintCandle> candles;
    for (const Ohlc& b : bars)
        candles.emplace_back(300.0 * static_cast<double>(candles.size()), b.Open, b.High, b.Low, b.Close, 0.25);
    return candles;
}

// Flat candles with a pivot high of 103 at bar 12; bar 15 breaks it with a long body, bar 16 leaves
// a gap above bar 14's high; bar 17 is forming.
std::vector<Ohlc> Breakout() {
    std::vector<Ohlc> bars(12, Ohlc{100, 101, 99, 100});
    bars.push_back({100, 103, 99, 100});
    bars.push_back({100, 101, 99, 100});
    bars.push_back({100, 101, 99, 100});
    // The body is 5 of a range of 5.5, and the close of 105.5 is well above the level at 103.
    bars.push_back({100.5, 106, 100.5, 105.5});
    // The low of 102 stays above bar 14's high of 101, which leaves the gap 101 .. 102 that
    // becomes the box.
    bars.push_back({105.5, 107, 102, 106.5});
    bars.push_back({106.5, 107, 106, 106.5});
    return bars;
}

// With two bars on the right, the pivot at bar 12 has all its neighbours by bar 14, just before
// bar 15 breaks it.
KeyCandleSettings TwoBarPivots() {
    KeyCandleSettings settings;
    settings.PivotLeftBars = 2;
    settings.PivotRightBars = 2;
    return settings;
}

Overlay Compute(const std::vector<Ohlc>& bars, const KeyCandleSettings& settings) {
    const std::vector<FootprintCandle> candles = Candles(bars);
    const IndicatorInput input(candles, vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5);
    return KeyCandleIndicator().ComputeClosed(input, settings);
}

// Colours carry their alpha first; the box fill reuses the same six digits behind a lower alpha,
// 26.
const std::string Green = "#FF089981", Grey = "#FF787B86";

TEST(KeyCandleTest, AStrongBreakWithAGapDrawsItsLineBoxArrowAndTag) {
    const Overlay overlay = Compute(Breakout(), TwoBarPivots());
    // The box runs 5 bars past the confirming bar 16, beyond the last closed candle.
    EXPECT_EQ(overlay.Zones(), (std::vector<Zone>{{4500, 6300.0, 101, 102, "#26089981", Green, ""}}));
    // The line runs from the pivot (12 × 300) to the breaking bar (15 × 300), while both markers
    // sit on the confirming bar (16 × 300). Whole vectors are compared, so an extra shape fails
    // too.
    EXPECT_EQ(overlay.Segments(), (std::vector<Segment>{{3600, 103, 4500, 103, Green, 2, false, ""}}));
    EXPECT_EQ(overlay.Markers(), (std::vector<Marker>{{4800, 101, "arrow", Green, "", 1, 5, 0, 0},
                                                      {4800, 102, "tag", Grey, "S/E", 1, 5, 24, 0}}));
}

TEST(KeyCandleTest, BreaksWithoutASignalAndLevelsStillWaiting) {
    struct Case {
        const char* Name;
        std::vector<Ohlc> Bars;
        KeyCandleSettings Settings;
        std::vector<Segment> Segments;
        std::size_t Zones, Markers;
    };
    auto gapOpen = Breakout();
    // Bar 15 now opens beyond the level at 103 instead of crossing it with its body.
    gapOpen[15].Open = 104;
    auto noGap = Breakout();
    // A low of 100.75 overlaps bar 14, whose high is 101, so no gap is left.
    noGap[16].Low = 100.75;
    auto waiting = Breakout();
    waiting.resize(16);  // bar 15 is forming
    KeyCandleSettings old = TwoBarPivots();
    // Pivot and break are three bars apart. With this maximum the line and the box are still
    // drawn, but in grey and without arrow or tag.
    old.MaxLevelAgeBars = 3;
    KeyCandleSettings withTrend = TwoBarPivots();
    withTrend.OnlyWithTrend = true;
    // The same line as for a confirmed signal, only dashed. The waiting case can share it because
    // its forming candle is bar 15, so its line also ends at 4500.
    const Segment dashedToBreak{3600, 103, 4500, 103, Green, 2, true, ""};
    const Case cases[] = {
        {"the breaking candle opened above the level", gapOpen, TwoBarPivots(), {dashedToBreak}, 0, 0},
        {"no gap after the breaking candle", noGap, TwoBarPivots(), {dashedToBreak}, 0, 0},
        {"against the trend filter", Breakout(), withTrend, {dashedToBreak}, 0, 0},
        {"an expired level: grey, without signal", Breakout(), old, {{3600, 103, 4500, 103, Grey, 2, false, ""}}, 1, 0},
        {"a level not broken yet runs to the forming candle", waiting, TwoBarPivots(), {dashedToBreak}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Overlay overlay = Compute(c.Bars, c.Settings);
        EXPECT_EQ(overlay.Segments(), c.Segments);
        EXPECT_EQ(overlay.Zones().size(), c.Zones);
        EXPECT_EQ(overlay.Markers().size(), c.Markers);
    }
    const Overlay expired = Compute(Breakout(), old);
    EXPECT_EQ(expired.Zones()[0].FillColor, "#26787B86");
}

TEST(KeyCandleTest, PivotsMustStandAboveTheirLeftAndMayEqualTheirRight) {
    SignificantBreakoutEngine engine;
    engine.PivotLeftBars = 2;
    engine.PivotRightBars = 2;
    const std::vector<FootprintCandle> candles =
        Candles({{1, 1, 0, 1}, {1, 2, 0, 1}, {1, 5, 0, 1}, {1, 5, 0, 1}, {1, 2, 0, 1}, {1, 1, 0, 1}});
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(engine.ProcessClosedBar(i, candles).empty());
    // Bars 2 and 3 both reach 5. Bar 2 stands above the highs 1 and 2 on its left and may equal
    // bar 3; bar 3 has an equal high on its left and is no pivot. The lows are all 0, so none
    // stands below its left side and no support appears.
    ASSERT_EQ(engine.ActiveLevels().size(), 1u);
    EXPECT_EQ(engine.ActiveLevels()[0]->PivotBar, 2);
    EXPECT_EQ(engine.ActiveLevels()[0]->Type, BreakoutLevelType::Resistance);

    SignificantBreakoutEngine none;  // no level survives being added
    none.PivotLeftBars = none.PivotRightBars = 2;
    none.MaxActiveLevels = 0;
    for (int i = 0; i < 6; ++i) (void)none.ProcessClosedBar(i, candles);
    EXPECT_TRUE(none.ActiveLevels().empty());
}

TEST(KeyCandleTest, BarsOutOfOrderFail) {
    SignificantBreakoutEngine engine;
    const std::vector<FootprintCandle> candles = Candles(Breakout());
    for (int i = 0; i < 3; ++i) (void)engine.ProcessClosedBar(i, candles);
    try {
        (void)engine.ProcessClosedBar(5, candles);
        // Reached only when nothing was thrown; an exception of another type is not caught here
        // and fails the test as well.
        FAIL() << "bar 5 was accepted";
    } catch (const vc::core::common::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Se esperaba la vela 3 y llego la 5.");
    }
}

TEST(KeyCandleTest, BoxTransparencyAndColourAlphas) {
    // The alpha is 255 × (100 - transparency) / 100, rounded: 85 gives 38.25, so 38 or hex 26; 50
    // gives 127.5 and ends as 128 (80); 30 gives 178.5 and ends as 178 (B2). Values outside 0 ..
    // 100 are clamped, so -1 is opaque and the largest int fully transparent.
    struct Case {
        int Transparency;
        const char* Fill;
    };
    for (const Case& c : {Case{85, "#26089981"}, Case{50, "#80089981"}, Case{30, "#B2089981"}, Case{0, "#FF089981"},
                          Case{100, "#00089981"}, Case{-1, "#FF089981"}, Case{2147483647, "#00089981"}}) {
        KeyCandleSettings settings = TwoBarPivots();
        settings.BoxBackgroundTransparency = c.Transparency;
        EXPECT_EQ(Compute(Breakout(), settings).Zones()[0].FillColor, c.Fill) << c.Transparency;
    }
    // An existing alpha is replaced, a missing # is added and three digits are doubled, so 0f0
    // becomes 00ff00.
    EXPECT_EQ(KeyCandleIndicator::WithAlpha("#FF089981", 38), "#26089981");
    EXPECT_EQ(KeyCandleIndicator::WithAlpha("089981", 38), "#26089981");
    EXPECT_EQ(KeyCandleIndicator::WithAlpha("#0f0", 38), "#2600ff00");
    EXPECT_EQ(KeyCandleIndicator::WithAlpha("zz", 38), "#26zz");  // unreadable: still drawn magenta
}

TEST(KeyCandleTest, FewerThanThreeClosedCandlesGiveTheEmptyOverlay) {
    auto bars = Breakout();
    // One candle is always forming: three candles leave two closed ones, and four leave the
    // minimum of three, which here hold no pivot to draw.
    bars.resize(3);
    EXPECT_EQ(Compute(bars, TwoBarPivots()), Overlay::Empty());
    bars.resize(4);
    EXPECT_TRUE(Compute(bars, KeyCandleSettings{}).IsEmpty());
}

}  // namespace

}  // namespace key_candle_test
