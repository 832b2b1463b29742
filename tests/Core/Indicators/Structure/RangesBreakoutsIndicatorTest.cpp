#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Structure/RangesBreakoutsIndicator.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/CandleScript.h"
#include "Support/IndicatorInputs.h"

using namespace vc::core::indicators;
using vc::core::brokers::Side;
using vc::core::market::FootprintCandle;
using vc::core::rangestrategy::RangePlanKind;
using vc::test::CandleScript;
using Levels = RangesBreakoutsIndicator::PlanLevels;
using Outcome = RangesBreakoutsIndicator::Outcome;

namespace {

constexpr double Tick = 0.25;
constexpr double Start = 1'705'305'600;  // 2024-01-15 08:00 UTC

const RangesBreakoutsIndicator& Ranges() {
    return dynamic_cast<const RangesBreakoutsIndicator&>(IndicatorCatalog::All()->At("rangos_rupturas"));
}

// A one-candle impulse, two touches and six candles validate; the ATR follows the last two candles.
RangesBreakoutsIndicator::Settings Quick() {
    RangesBreakoutsIndicator::Settings s;
    s.ImpulseCandles = 1;
    s.MinTouches = 2;
    s.MinRangeCandles = 6;
    s.AtrPeriod = 2;
    return s;
}

// One cycle of 13 one-minute candles from a base price: four flat candles, a bullish impulse of 3.5,
// a "P" range from base + 1.5 to base + 4 validated on its seventh candle by two touches of the
// floor, and two closes below it: a downward breakout (a sell limit at base + 1.5, stop base + 2.5).
// The next cycle's impulse fills that limit and its first candle stops it out.
void Cycle(CandleScript& s, double b) {
    s.Repeat(4, b, b + 0.5).Body(b + 0.5, b + 4);
    for (int i = 0; i < 3; ++i) s.Body(b + 2.5, b + 1.5).Body(b + 2.5, b + 3);
    s.Body(b + 1.5, b + 1).Body(b + 1, b + 0.5);
}

// The overlay of the closed candles (a forming candle is appended).
Overlay Compute(CandleScript s, const RangesBreakoutsIndicator::Settings& settings = Quick()) {
    s.Body(100, 100);
    const std::vector<FootprintCandle> candles = s.Candles();
    return Ranges().ComputeClosed(vc::test::InputOver(candles), settings);
}

TEST(RangesBreakoutsIndicatorTest, IsTheCataloguesEntry) {
    const vc::core::indicators::Indicator& entry = IndicatorCatalog::All()->At("rangos_rupturas");
    EXPECT_EQ(entry.Title(), "Rangos y rupturas");
    EXPECT_TRUE(entry.AllowsSeveral());
    EXPECT_FALSE(entry.HasLivePart());
    EXPECT_NE(dynamic_cast<const RangesBreakoutsIndicator*>(&entry), nullptr);
    EXPECT_TRUE(Compute(CandleScript(Start, 60)).IsEmpty());
}

TEST(RangesBreakoutsIndicatorTest, DrawsTheLatestValidatedRangesTheirPlansAndTheRangeInFormation) {
    CandleScript s(Start, 60);
    for (int c = 0; c < 6; ++c) Cycle(s, 100);
    s.Repeat(4, 100, 100.5).Body(100.5, 104).Body(102.5, 101.5);  // a seventh range, both edges known
    const Overlay overlay = Compute(s);
    const auto& candles = s.Candles();

    ASSERT_EQ(overlay.Zones().size(), 5u);  // ranges 2 to 5 of six, and the one in formation
    for (int z = 0; z < 4; ++z) {
        const int cycle = 2 + z, base = 13 * cycle;
        const Zone& zone = overlay.Zones()[static_cast<std::size_t>(z)];
        EXPECT_EQ(zone, (Zone{candles[base + 4].OpenTime(), candles[base + 12].OpenTime(), 101.5, 104, "#2226a69a",
                              "#6626a69a", "P · 2 toques abajo"}));
    }
    EXPECT_EQ(overlay.Zones()[4], (Zone{candles[82].OpenTime(), std::nullopt, 101.5, 104, "#18aaaaaa", "#66aaaaaa",
                                        "P en formación · 0 arriba, 0 abajo"}));

    // One breakout plan per drawn range: three levels each, filled by the next impulse and
    // stopped on the candle after it.
    ASSERT_EQ(overlay.Segments().size(), 12u);
    ASSERT_EQ(overlay.Markers().size(), 8u);
    const int issued = 13 * 2 + 12, filled = issued + 5, stopped = filled + 1;
    const double x0 = candles[issued].OpenTime() + 60, x1 = candles[stopped].OpenTime() + 60;
    EXPECT_EQ(overlay.Segments()[0],
              (Segment{x0, 101.5, x1, 101.5, "#ff4da3ff", 1.5, false, "Ruptura (retest) · venta"}));
    EXPECT_EQ(overlay.Segments()[1], (Segment{x0, 102.5, x1, 102.5, "#ffef5350", 1.0, true, "Stop"}));
    EXPECT_EQ(overlay.Segments()[2], (Segment{x0, 99, x1, 99, "#ff26a69a", 1.0, true, "Objetivo"}));
    EXPECT_EQ(overlay.Markers()[0],
              (Marker{candles[filled].OpenTime(), 101.5, "arrow", "#ff4da3ff", "", -1, 5.0, 0.0, 0.0}));
    EXPECT_EQ(overlay.Markers()[1],
              (Marker{candles[stopped].OpenTime(), 102.5, "tag", "#ffef5350", "Stop", 1, 5.0, 0.0, 0.0}));

    // Only the impulse edge known: no zone for it.
    CandleScript impulseOnly(Start, 60);
    for (int c = 0; c < 6; ++c) Cycle(impulseOnly, 100);
    impulseOnly.Repeat(4, 100, 100.5).Body(100.5, 104);
    EXPECT_EQ(Compute(impulseOnly).Zones().size(), 4u);
}

TEST(RangesBreakoutsIndicatorTest, ALiveRangeRunsToTheRightAndAFreshPlanHasNoLength) {
    CandleScript s(Start, 60);
    Cycle(s, 100);
    const Overlay overlay = Compute(s);
    ASSERT_EQ(overlay.Zones().size(), 1u);
    EXPECT_TRUE(overlay.Zones()[0].EndTime);  // ended by the breakout
    // The plan was issued on the last closed candle: its levels start and end at that candle's close.
    const double lastTime = s.Candles().back().OpenTime() + 60;
    ASSERT_EQ(overlay.Segments().size(), 3u);
    for (const Segment& level : overlay.Segments()) {
        EXPECT_EQ(level.StartTime, lastTime);
        EXPECT_EQ(level.EndTime, lastTime);
    }
    EXPECT_TRUE(overlay.Markers().empty());

    CandleScript alive(Start, 60);
    alive.Repeat(4, 100, 100.5).Body(100.5, 104);
    for (int i = 0; i < 4; ++i) alive.Body(102.5, 101.5).Body(102.5, 103);
    const Overlay live = Compute(alive);
    ASSERT_EQ(live.Zones().size(), 1u);
    EXPECT_FALSE(live.Zones()[0].EndTime);
    EXPECT_EQ(live.Zones()[0].FillColor, "#2226a69a");
}

TEST(RangesBreakoutsIndicatorTest, TraceNeedsATickThroughTheLimitAndCountsTheStopFirst) {
    // Candle 0 issues a buy limit at 100, stop 99, target 102.
    const Levels buy{0, RangePlanKind::FalseBreakout, Side::Buy, 100, 99, 102};
    CandleScript s;
    s.Bar(100.5, 101, 100.25, 100.5).Bar(100.5, 101, 100, 100.5);  // a low at the limit does not fill
    EXPECT_EQ(RangesBreakoutsIndicator::Trace(Tick, buy, s.Candles()), (Outcome{-1, -1, false, -1}));
    s.Bar(100.5, 101, 99.75, 100.5);  // 2: one tick through fills
    s.Bar(100.5, 102.25, 100, 102);   // 3: one tick through the target wins
    EXPECT_EQ(RangesBreakoutsIndicator::Trace(Tick, buy, s.Candles()), (Outcome{2, 3, true, -1}));

    CandleScript both;
    both.Bar(100, 100, 100, 100).Bar(100, 100, 99.75, 100).Bar(100, 102.5, 99, 101);
    EXPECT_EQ(RangesBreakoutsIndicator::Trace(Tick, buy, both.Candles()), (Outcome{1, 2, false, -1}));

    const Levels sell{0, RangePlanKind::BreakoutRetest, Side::Sell, 100, 101, 98};
    CandleScript down;
    down.Bar(99, 99.5, 99, 99).Bar(99.5, 100.25, 99.5, 100).Bar(100, 100, 97.75, 98);
    EXPECT_EQ(RangesBreakoutsIndicator::Trace(Tick, sell, down.Candles()), (Outcome{1, 2, true, -1}));

    // Twenty candles after issue without a fill; the twenty-first expires it.
    CandleScript never;
    for (int i = 0; i < 25; ++i) never.Bar(101, 101.5, 100.5, 101);
    EXPECT_EQ(RangesBreakoutsIndicator::Trace(Tick, buy, never.Candles()), (Outcome{-1, -1, false, 21}));
}

TEST(RangesBreakoutsIndicatorTest, AnExpiredPlanEndsAtItsExpiryWithAGreyTag) {
    CandleScript s(Start, 60);
    Cycle(s, 100);
    for (int i = 0; i < 25; ++i) s.Body(100, 100.5);  // never back up to the sell limit at 101.5
    const Overlay overlay = Compute(s);
    const auto& candles = s.Candles();
    ASSERT_EQ(overlay.Markers().size(), 1u);
    EXPECT_EQ(overlay.Markers()[0],
              (Marker{candles[12 + 21].OpenTime(), 101.5, "tag", "#ff9aa4b2", "Caducada", 1, 5.0, 0.0, 0.0}));
    EXPECT_EQ(overlay.Segments()[0].EndTime, candles[12 + 21].OpenTime());
}

TEST(RangesBreakoutsIndicatorTest, PatternsAreDrawnAsTwoLinesInTheirShapesColour) {
    CandleScript s(Start, 60);
    vc::test::Zigzag(s, 30, {110, -0.1}, {100, 0.1});  // a symmetrical triangle found on candle 22
    const Overlay overlay = Compute(s);
    ASSERT_EQ(overlay.Segments().size(), 2u);
    const auto& candles = s.Candles();
    const Segment& upper = overlay.Segments()[0];
    EXPECT_EQ(upper.StartTime, candles[1].OpenTime());
    EXPECT_EQ(upper.EndTime, candles[29].OpenTime());  // alive: to the last closed candle
    EXPECT_NEAR(upper.StartPrice, 109.9, 1e-9);
    EXPECT_NEAR(upper.EndPrice, 107.1, 1e-9);
    EXPECT_EQ(upper.Color, "#ff4da3ff");
    EXPECT_EQ(upper.Width, 1.5);
    EXPECT_EQ(upper.Label, "Triángulo simétrico · 3 toques arriba y 3 abajo");
    EXPECT_EQ(overlay.Segments()[1].Label, "");
    EXPECT_NEAR(overlay.Segments()[1].EndPrice, 102.9, 1e-9);

    // Falling lines that converge: a falling wedge, in amber, drawn to its end candle.
    CandleScript wedge(Start, 60);
    vc::test::Zigzag(wedge, 45, {110, -0.3}, {100, -0.1});
    wedge.Body(95.5, 90).Body(90, 85);
    const Overlay wedged = Compute(wedge);
    ASSERT_GE(wedged.Segments().size(), 2u);
    EXPECT_EQ(wedged.Segments()[0].Color, "#ffd29922");
    EXPECT_EQ(wedged.Segments()[0].Label.rfind("Cuña descendente · ", 0), 0u);
    EXPECT_EQ(wedged.Segments()[0].EndTime, wedge.Candles()[46].OpenTime());
}

}  // namespace
