#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "Core/RangeStrategy/PatternScanner.h"
#include "Support/CandleScript.h"

using namespace vc::core::rangestrategy;
using vc::core::brokers::Side;
using vc::test::CandleScript;
using vc::test::Zigzag;
using Pivot = PatternScanner::Pivot;
using Line = PatternScanner::Line;

namespace {

constexpr double Tick = 0.25;

// A symmetrical triangle from 110 and 100 closing by 0.2 a candle: tops at 1, 9, 17, bottoms at
// 5, 13, 21; found on candle 22, the lines meeting at candle 50.
CandleScript Triangle(int count = 23) {
    CandleScript s(1'700'000'000, 900);
    Zigzag(s, count, {110, -0.1}, {100, 0.1});
    return s;
}

PatternScan ScanOf(const CandleScript& s, const RangeStrategySettings& settings = {}) {
    return PatternScanner::Scan(s.Candles(), settings, Tick);
}

TEST(PatternScannerTest, ClassifiesByRatioAndSlopes) {
    // u and l: the rise of the upper and the lower line over the span; start height 10, so a
    // line is flat when it moves 1.5 or less.
    struct Case {
        double u, l, ratio;
        std::optional<PatternShape> shape;
    };
    const Case cases[] = {
        {2, 2, 1.0, PatternShape::Pennant},   // parallel and sloped
        {2, 2, 0.85, PatternShape::Pennant},  // the parallel bounds count as parallel
        {2, 2, 1.15, PatternShape::Pennant},
        {0.5, -0.5, 1.0, std::nullopt},                   // parallel flat lines: a range, not a pattern
        {-3, 0, 0.8, std::nullopt},                       // neither parallel nor converging enough
        {1, 3, 1.3, std::nullopt},                        // widening
        {-3, 3, 0.7, PatternShape::SymmetricalTriangle},  // exactly the converging bound
        {-1, 3, 0.6, PatternShape::AscendingTriangle},    // flat lines come before the triangle rules
        {-3, 1, 0.6, PatternShape::DescendingTriangle},
        {4, 1.6, 0.6, PatternShape::RisingWedge},
        {-1.6, -4, 0.6, PatternShape::FallingWedge},
        {3, -3, 0.6, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatternScanner::Classify(c.u, c.l, 10, c.ratio), c.shape) << c.u << " " << c.l << " " << c.ratio;
}

TEST(PatternScannerTest, BestLineTakesTheMostTouchesThenTheFirstMet) {
    const std::vector<double> bodies(13, 0.0);
    auto tops = [&](std::vector<Pivot> pivots) {
        std::vector<double> b = bodies;
        for (const Pivot& p : pivots) b[static_cast<std::size_t>(p.Index)] = p.Price;
        return PatternScanner::BestLine(pivots, true, b, 12, 0.15);
    };
    // A flat line at 10 from candle 0 and one at 9 from candle 6, three touches each: the earlier.
    const std::optional<Line> tie = tops({{0, 10}, {2, 10}, {4, 10}, {6, 9}, {8, 9}, {10, 9}});
    ASSERT_TRUE(tie);
    EXPECT_EQ(*tie, (Line{{0, 10}, 0, 3, 4}));
    // A fourth touch of the later line wins.
    const std::optional<Line> more = tops({{0, 10}, {2, 10}, {4, 10}, {6, 9}, {8, 9}, {10, 9}, {12, 9}});
    ASSERT_TRUE(more);
    EXPECT_EQ(*more, (Line{{6, 9}, 0, 4, 12}));
    // From the same first pivot two lines within the tolerance touch three pivots each: the pair
    // met first (0 with 2, the flat one) wins over 0 with 4.
    const std::optional<Line> samePivot = tops({{0, 10}, {2, 10}, {4, 9.9}});
    ASSERT_TRUE(samePivot);
    EXPECT_EQ(samePivot->Slope, 0);
    EXPECT_EQ(samePivot->Touches, 3);
    // A line that a body crosses by more than the tolerance is no line.
    std::vector<double> crossed = bodies;
    crossed[0] = crossed[4] = 10, crossed[2] = 10.5;
    EXPECT_FALSE(PatternScanner::BestLine(std::vector<Pivot>{{0, 10}, {4, 10}}, true, crossed, 12, 0.15));
}

TEST(PatternScannerTest, FindsATriangleOnTheCandleAfterItsLastPivot) {
    EXPECT_TRUE(ScanOf(Triangle(22)).Patterns.empty());  // fewer than MinPatternCandles + 3 candles
    const PatternScan scan = ScanOf(Triangle(23));
    ASSERT_EQ(scan.Patterns.size(), 1u);
    const TrendPattern& p = *scan.Patterns[0];
    EXPECT_EQ(p.Shape, PatternShape::SymmetricalTriangle);
    EXPECT_EQ(p.Name(), "Triángulo simétrico");
    EXPECT_EQ(p.StartIndex, 1);
    EXPECT_EQ(p.ConfirmedIndex, 22);
    EXPECT_NEAR(p.UpperAtStart, 109.9, 1e-9);
    EXPECT_NEAR(p.LowerAtStart, 100.1, 1e-9);
    EXPECT_NEAR(p.UpperSlope, -0.1, 1e-12);
    EXPECT_NEAR(p.LowerSlope, 0.1, 1e-12);
    EXPECT_EQ(p.TouchesText(), "3 toques arriba y 3 abajo");
    EXPECT_TRUE(p.ConfirmedUpper && p.ConfirmedLower);
    ASSERT_TRUE(p.VertexIndex);
    EXPECT_NEAR(*p.VertexIndex, 50, 1e-9);
    EXPECT_EQ(p.EndIndex, -1);

    RangeStrategySettings off;
    off.TradePatterns = false;
    EXPECT_TRUE(ScanOf(Triangle(23), off).Patterns.empty());
    EXPECT_TRUE(PatternScanner::Scan(Triangle(23).Candles(), {}, 0).Patterns.empty());
}

TEST(PatternScannerTest, ItEndsAtTheCandleAfterTheVertexEvenWithABreakPending) {
    // Lines meeting at candle 130.4, found on candle 42 (earlier the lines do not converge enough).
    CandleScript s(1'700'000'000, 900);
    Zigzag(s, 130, {113.04, -0.05}, {100, 0.05});
    s.Body(106.5, 108);  // 130 closes above the upper line
    s.Body(106.5, 106.5);
    const PatternScan scan = ScanOf(s);
    ASSERT_EQ(scan.Patterns.size(), 1u);
    const TrendPattern& p = *scan.Patterns[0];
    EXPECT_EQ(p.ConfirmedIndex, 42);
    EXPECT_NEAR(*p.VertexIndex, 130.4, 1e-9);
    EXPECT_EQ(p.BreakIndex, 130);
    EXPECT_EQ(p.EndIndex, 131);
    EXPECT_EQ(p.EndReason, "el patrón llegó al vértice sin romperse");
    EXPECT_TRUE(scan.Plans.empty());
}

TEST(PatternScannerTest, AnotherPendingBreakReplacesTheFirstThenACloseInsideIsAFalseBreakout) {
    CandleScript s = Triangle();
    s.Body(106, 108.5);                 // 23: above the upper line (107.7)
    s.Bar(103, 103.25, 101.5, 101.75);  // 24: below the lower line (102.4)
    s.Bar(101.75, 104, 101.5, 103.5);   // 25: back inside
    const PatternScan scan = ScanOf(s);
    ASSERT_EQ(scan.Plans.size(), 1u);
    const PatternPlan& plan = scan.Plans[0];
    EXPECT_EQ(plan, (PatternPlan{25, RangePlanKind::FalseBreakout, Side::Buy, 102.5, 101.25, 107.5, scan.Patterns[0],
                                 "Falsa ruptura por debajo de triángulo simétrico (3 toques arriba y 3 abajo): una "
                                 "vela cerró fuera de la recta y la siguiente volvió a cerrar dentro. Compra limitada "
                                 "en la recta, stop pegado al extremo de la falsa ruptura (5 ticks), objetivo en la "
                                 "recta contraria (riesgo/beneficio 1:4,0)."}));
    EXPECT_EQ(scan.Patterns[0]->BreakIndex, -1);
    EXPECT_EQ(scan.Patterns[0]->EndIndex, -1);
    EXPECT_EQ(plan.ZoneKey(s.Candles()), s.Candles()[1].OpenTime() + 0.3 + 0.01);
}

TEST(PatternScannerTest, TwoClosesOutsideAreABreakoutPricedOnTheLineOneCandleAhead) {
    CandleScript s = Triangle();
    s.Body(106, 108.5).Body(108, 109);  // 23 and 24 close above the upper line
    const PatternScan scan = ScanOf(s);
    ASSERT_EQ(scan.Plans.size(), 1u);
    // Entry on the upper line at 25 (107.5); stop 6 ticks (15 % of the start height 9.8) below;
    // target the start height above (117.3 on the grid).
    EXPECT_EQ(scan.Plans[0],
              (PatternPlan{24, RangePlanKind::BreakoutRetest, Side::Buy, 107.5, 106, 117.25, scan.Patterns[0],
                           "Ruptura válida por encima de triángulo simétrico (3 toques arriba y 3 abajo): dos cierres "
                           "seguidos fuera de la recta. Compra limitada esperando el retest de la recta rota, stop 6 "
                           "ticks dentro del patrón, objetivo su altura máxima proyectada."}));
    EXPECT_EQ(scan.Patterns[0]->EndIndex, 24);
    EXPECT_EQ(scan.Patterns[0]->EndReason, "ruptura confirmada: dos cierres seguidos fuera");
    EXPECT_EQ(scan.Plans[0].ToEntryPlan(s.Candles()), (EntryPlan{s.Candles()[1].OpenTime() + 0.4 + 0.01, Side::Buy,
                                                                 107.5, 106, 117.25, 24, scan.Plans[0].Note}));

    // The next pattern is searched from the end of this one on.
    Zigzag(s, 40, {135 + 0.1 * 25, -0.1}, {125 - 0.1 * 25, 0.1}, 26);
    const PatternScan two = ScanOf(s);
    ASSERT_EQ(two.Patterns.size(), 2u);
    EXPECT_GE(two.Patterns[1]->StartIndex, two.Patterns[0]->EndIndex);
}

TEST(PatternScannerTest, AnUnbrokenPatternExpiresMaxPatternCandlesAfterItWasFound) {
    // Parallel falling lines: a pennant, which has no vertex.
    CandleScript s(1'700'000'000, 900);
    Zigzag(s, 60, {110, -0.1}, {100, -0.1});
    RangeStrategySettings settings;
    settings.MaxPatternCandles = 30;
    const PatternScan scan = ScanOf(s, settings);
    ASSERT_FALSE(scan.Patterns.empty());
    const TrendPattern& p = *scan.Patterns[0];
    EXPECT_EQ(p.Shape, PatternShape::Pennant);
    EXPECT_FALSE(p.VertexIndex);
    EXPECT_EQ(p.EndIndex, p.ConfirmedIndex + 31);
    EXPECT_EQ(p.EndReason, "el patrón caducó sin romperse");
}

}  // namespace
