/*
 * Tests the detection of candles whose wick holds traders caught on the wrong side, and the marks
 * drawn for them. A rising candle is judged by the bought share of its upper wick, a falling one
 * by the sold share of its lower wick. Detect decides on one candle, BuildOverlay turns the
 * results into arrows and labels, and the indicator runs both over a series, showing the last
 * candle in its live part and the earlier ones in its closed part.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/OrderFlow/TrappedTradersIndicator.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

namespace trapped_traders_test {

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;
using Trapped = TrappedTradersIndicator;

namespace {

// Prices are in points here, not in ticks; Candle converts them.
struct Level {
    double Price;
    double Buy;
    double Sell;
};

// High 110, low 100; the given levels plus `body` contracts at 104.
FootprintCandle Candle(double time, double open, double close, std::vector<Level> levels, double body = 900) {
    // The fixed range of 10 points makes each point of wick 10 % of the candle.
    FootprintCandle c(time, open, 110, 100, close, 0.25);
    for (const Level& l : levels) {
        // Four ticks to a point. The cast cuts off fractions, so prices must lie on the 0.25 grid:
        // 109.5 becomes 438.
        const auto ticks = static_cast<std::int32_t>(l.Price * 4);
        if (l.Buy > 0) c.AddVolume(ticks, l.Buy, true);
        if (l.Sell > 0) c.AddVolume(ticks, l.Sell, false);
    }
    // For candles such as 101 to 107, price 104 lies inside the body, so this volume raises the
    // candle's total without touching the wick's share.
    if (body > 0) c.AddVolume(104 * 4, body, true);
    return c;
}

// Buy 84.5 and sell 15.5 over three levels of the upper wick (108 … 110).
const std::vector<Level> Bought = {{108, 30, 5}, {109, 30, 5}, {110, 24.5, 5.5}};

// Each rejected case breaks one condition. Bought holds 100 contracts, so a body of 900 makes the
// wick exactly 10 % of 1000, which passes, while 1011.2 makes it 100 / 1111.2, just under 9 %. The
// share is rounded before it is compared: 84.5 counts as 85 and is flagged, 79.4 counts as 79 and
// is not.
TEST(TrappedTradersTest, Detect) {
    const TrappedTradersSettings defaults;
    struct Case {
        const char* name;
        FootprintCandle candle;
        std::optional<TrappedCandle> expected;
    } cases[] = {
        {"a doji is never flagged", Candle(0, 107, 107, Bought), std::nullopt},
        {"a 20 % wick is too short", Candle(0, 101, 108, {{109, 60, 5}, {109.5, 20, 5}, {110, 10, 0}}), std::nullopt},
        {"84.5 % rounds up to 85, the wick holding exactly 10 % of the volume", Candle(0, 101, 107, Bought, 900),
         TrappedCandle{true, 85, 110, 100}},
        {"79.4 % rounds down to 79", Candle(0, 101, 107, {{108, 30, 5}, {109, 30, 5}, {110, 19.4, 10.6}}),
         std::nullopt},
        {"two traded levels", Candle(0, 101, 107, {{108, 60, 5}, {110, 24.5, 10.5}}), std::nullopt},
        {"the wick holds 9 %", Candle(0, 101, 107, Bought, 1011.2), std::nullopt},
        {"a falling candle traps shorts", Candle(0, 109, 103, {{100, 2, 28}, {101, 2, 28}, {102, 6, 34}}),
         TrappedCandle{false, 90, 110, 100}},
    };
    for (const Case& c : cases) EXPECT_EQ(Trapped::Detect(c.candle, defaults), c.expected) << c.name;

    // The candle refused above for its wick of 2 points in 10 passes once the minimum is 20 %, so
    // the limit itself is allowed.
    TrappedTradersSettings lenient;
    lenient.MinWickLevels = 2;
    lenient.MinWickSizePercent = 20;
    EXPECT_TRUE(Trapped::Detect(Candle(0, 101, 108, {{109, 60, 5}, {109.5, 20, 5}, {110, 10, 0}}), lenient));
}

// Marks sit two ticks beyond the candle, at 110 + 0.5 for trapped longs and 100 - 0.5 for trapped
// shorts. The label's pixel offset has the same size on both sides and changes sign.
TEST(TrappedTradersTest, ArrowsAndLabels) {
    TrappedTradersSettings s;
    s.LabelOffsetPx = 4;
    const Trapped::Marks marks = {{60, {true, 85, 110, 100}}, {120, {false, 90, 110, 100}}};
    const std::vector<Marker> expected = {
        {60, 110.5, "arrow", "#fff0b429", "", -1, 5, 0, 0},
        {60, 110.5, "tag", "#fff0b429", "L 85%", 1, 5, 21, 12},
        {120, 99.5, "arrow", "#fff0b429", "", 1, 5, 0, 0},
        {120, 99.5, "tag", "#fff0b429", "C 90%", 1, 5, -21, 12},
    };
    EXPECT_EQ(Trapped::BuildOverlay(marks, s, 0.25).Markers(), expected);
    // Without labels only the arrows remain, so the second marker is now the one at index 2 of the
    // full list.
    s.ShowLabels = false;
    const Overlay arrows = Trapped::BuildOverlay(marks, s, 0.25);
    ASSERT_EQ(arrows.Markers().size(), 2u);
    EXPECT_EQ(arrows.Markers()[1], expected[2]);
}

// Follows one flagged candle from forming to closed. It must be in exactly one part at a time, or
// the chart would draw it twice or lose it.
TEST(TrappedTradersTest, FormingCandleLiveThenClosed) {
    const Indicator& indicator = IndicatorCatalog::All()->At("trapped_traders");
    ASSERT_NE(dynamic_cast<const Trapped*>(&indicator), nullptr);
    const auto es = vc::core::market::Instruments::Get("ES");
    const auto& m1 = vc::core::market::Timeframes::M1;
    const TrappedTradersSettings s;
    std::vector<FootprintCandle> candles = {Candle(0, 101, 104, {}), Candle(60, 101, 107, Bought)};
    const IndicatorInput forming(candles, es, m1);
    EXPECT_TRUE(indicator.ComputeClosed(forming, s).IsEmpty());
    const Overlay live = indicator.ComputeLive(forming, s);
    // Two markers for one candle: its arrow and its label.
    ASSERT_EQ(live.Markers().size(), 2u);
    EXPECT_EQ(live.Markers()[0].Time, 60);
    // The new last candle has no wick volume, so the live part becomes empty and the mark at 60
    // passes to the closed part.
    candles.push_back(Candle(120, 101, 104, {}));
    const IndicatorInput closed(candles, es, m1);
    EXPECT_TRUE(indicator.ComputeLive(closed, s).IsEmpty());
    const Overlay marked = indicator.ComputeClosed(closed, s);
    ASSERT_EQ(marked.Markers().size(), 2u);
    EXPECT_EQ(marked.Markers()[0].Time, 60);
    const std::vector<FootprintCandle> none;
    // An empty series has no last candle to look at and must give an empty overlay.
    EXPECT_TRUE(indicator.ComputeLive(IndicatorInput(none, es, m1), s).IsEmpty());
}

}  // namespace

}  // namespace trapped_traders_test
