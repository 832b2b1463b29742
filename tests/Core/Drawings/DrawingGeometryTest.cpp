/*
 * Checks the mapping between screen pixels and drawings: which drawing or handle lies under the
 * pointer, which time and price a pixel stands for, and which segments a drawing is made of. The
 * tests share one small layout with round numbers, and X and Y turn a candle index or a price into
 * the pixel at its middle. Expected positions are written as offsets from those, so a tolerance
 * can be read straight from the case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Drawings/DrawingGeometry.h"
#include "Support/TestBars.h"

namespace drawing_geometry_test {

using namespace vc::core::drawings;
using vc::core::rendering::FootprintLayout;
using vc::core::rendering::OverlayProjection;
using vc::test::TestBar;

// Ten one-minute candles from 0; column pitch 10, x of candle i's middle = 10 i + 7; rows of 5 px,
// row 0 at 100.00 with tick 0.25, so y of price p's middle = (400 - 4p) * 5 + 2.5.
std::vector<TestBar> GeometryCandles() {
    std::vector<TestBar> candles;
    for (int i = 0; i < 10; ++i) candles.emplace_back(i * 60.0, 1, 1, 1);
    return candles;
}

FootprintLayout GeometryLayout() {
    FootprintLayout layout;
    layout.StartIndex = 0;
    layout.EndIndex = 10;
    layout.ColumnPitch = 10;
    layout.LeftInset = 4;
    layout.BodyWidth = 6;
    layout.RowHeight = 5;
    layout.HighestTicks = 400;
    layout.TickSize = 0.25;
    // Same value as Right in the fixture: the plot ends where the price axis begins.
    layout.AxisLeft = 300;
    layout.Width = 378;
    return layout;
}

// Y(90) = (400 - 360) x 5 + 2.5 = 202.5. One whole point of price is four rows, or 20 px, and y
// grows as the price falls.
double Y(double price) { return (400 - 4 * price) * 5 + 2.5; }
double X(int index) { return 10 * index + 7; }

DrawingRef Shape(DrawingKind kind, std::vector<DrawingPoint> points) {
    Drawing d;
    d.Kind = kind;
    d.Points = MakePoints(std::move(points));
    return MakeDrawing(std::move(d));
}

struct GeometryFixture : ::testing::Test {
    // Must stay above projection: members are initialised in the order they are declared, and
    // projection is built from these candles.
    std::vector<TestBar> candles = GeometryCandles();
    OverlayProjection projection{candles, GeometryLayout(), 60};
    static constexpr double Right = 300;

    bool Hit(const DrawingRef& d, double x, double y) const {
        // HitTest returns the very reference it was given, or null on a miss, so with a list of
        // one the comparison tells whether this drawing was hit.
        return DrawingGeometry::HitTest({d}, Right, x, y, projection) == d;
    }
};

TEST_F(GeometryFixture, WhereEachKindIsHit) {
    const DrawingRef line = Shape(DrawingKind::HorizontalLine, {{300, 90}});
    const DrawingRef ray = Shape(DrawingKind::HorizontalRay, {{300, 90}});
    const DrawingRef trend = Shape(DrawingKind::TrendLine, {{60, 95}, {240, 95}});
    const DrawingRef fib = Shape(DrawingKind::FibRetracement, {{120, 80}, {300, 90}});
    const DrawingRef position = Shape(DrawingKind::Long, {{120, 90}, {120, 88}, {120, 95}});
    struct Case {
        DrawingRef drawing;
        double x, y;
        bool hit;
    };
    // The reach is 7 px, inclusive. The ray starts at X(5) = 57, so x = 50 hits and 49 misses; the
    // trend line ends at X(4) = 47, so 54 hits and 55 misses. The horizontal line ignores its own
    // time and is hit across the whole plot.
    const Case cases[] = {
        {line, 0, Y(90) + 7, true},        {line, 299, Y(90) - 7, true},   {line, 150, Y(90) + 7.5, false},
        {ray, X(5) - 7, Y(90), true},      {ray, X(5) - 8, Y(90), false},  {ray, 290, Y(90) + 3, true},
        {trend, X(4) + 7, Y(95), true},    {trend, X(4) + 8, Y(95), false}, {trend, X(1) - 8, Y(95), false},
        // The retracement: its diagonal and the 0.5 level (85) to the plot's edge; not its end prices.
        {fib, X(3), Y(85), true},          {fib, 295, Y(85), true},        {fib, 250, Y(80), false},
        {fib, 250, Y(90), false},          {fib, X(2), Y(80), true},
        // A position whose stop and target share the entry's time is still 40 px wide.
        {position, X(2) + 40, Y(91), true}, {position, X(2) + 48, Y(91), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hit(c.drawing, c.x, c.y), c.hit) << static_cast<int>(c.drawing->Kind) << " at " << c.x << "," << c.y;
}

TEST_F(GeometryFixture, LaterDrawingWinsATie) {
    const DrawingRef a = Shape(DrawingKind::HorizontalLine, {{0, 90}});
    const DrawingRef b = Shape(DrawingKind::HorizontalLine, {{0, 89}});  // 20 px lower
    // The lines are at 202.5 and 222.5, so the midpoint is 10 px from both and out of reach of
    // either.
    EXPECT_EQ(DrawingGeometry::HitTest({a, b}, Right, 100, (Y(90) + Y(89)) / 2, projection), nullptr);
    const DrawingRef c = Shape(DrawingKind::HorizontalLine, {{0, 90}});
    // a and c have the same price and so the same distance. Swapping the list swaps the winner,
    // which shows that the position in the list decides.
    EXPECT_EQ(DrawingGeometry::HitTest({a, c}, Right, 100, Y(90) + 2, projection), c);
    EXPECT_EQ(DrawingGeometry::HitTest({c, a}, Right, 100, Y(90) + 2, projection), a);
    EXPECT_EQ(DrawingGeometry::HitTest({}, Right, 100, Y(90), projection), nullptr);
}

TEST_F(GeometryFixture, HandleAt) {
    const Drawing trend = *Shape(DrawingKind::TrendLine, {{60, 95}, {240, 95}});
    // The reach of a handle is a square, checked on each axis: 9 px off on both axes still hits,
    // though that is almost 13 px away, while 10 px on one axis misses. The result is the index of
    // the point.
    const std::tuple<double, double, std::optional<int>> cases[] = {
        {X(1) + 9, Y(95) - 9, 0}, {X(1) - 9, Y(95) + 9, 0}, {X(1) + 10, Y(95), std::nullopt},
        {X(1), Y(95) + 10, std::nullopt}, {X(4), Y(95), 1},
    };
    for (const auto& [x, y, want] : cases) EXPECT_EQ(DrawingGeometry::HandleAt(trend, x, y, projection), want) << x << "," << y;
}

TEST_F(GeometryFixture, PointAtBeyondBothEnds) {
    const FootprintLayout layout = GeometryLayout();
    // Time snaps to the nearest column and price to the row under the pointer. X(12) + 4 is 12.4
    // columns in, so candle 12 at 720 s; Y(90) - 3 = 199.5 falls in row 39, which is 100 - 39 x
    // 0.25 = 90.25. Outside the candles the time goes on in steps of 60 s.
    const std::tuple<double, double, DrawingPoint> cases[] = {
        {X(3), Y(90), {180, 90}},
        {X(12) + 4, Y(90) + 2, {9 * 60 + 3 * 60, 90}},  // right of the last candle
        {X(-2), Y(90) - 3, {-120, 90.25}},              // left of the first
        {X(0) + 5, Y(90), {0, 90}},                     // half a column: to the even index
    };
    for (const auto& [x, y, want] : cases) EXPECT_EQ(DrawingGeometry::PointAt(candles, 60, x, y, layout), want) << x;
    const std::vector<TestBar> none;
    // Without candles there is no time to count from, so no point is returned.
    EXPECT_EQ(DrawingGeometry::PointAt(none, 60, 10, 10, layout), std::nullopt);
}

TEST_F(GeometryFixture, SegmentsOfAnExtensionEndAtThePlotEdge) {
    const Drawing ext = *Shape(DrawingKind::FibExtension, {{0, 80}, {60, 90}, {120, 85}});
    const DrawingSegmentList s = DrawingGeometry::Segments(ext, Right, projection);
    // Three of the five are the price levels, and they come last. The first level starts at the
    // third point and runs to the plot's edge.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[2].A.X, X(2));
    EXPECT_EQ(s[2].B.X, Right);
    EXPECT_EQ(s[2].A.Y, Y(95));  // 85 + 1.0 x 10
    // A trend line with one point has nothing to measure against; infinity keeps it out of any hit
    // tolerance.
    EXPECT_TRUE(std::isinf(DrawingGeometry::DistanceTo(*Shape(DrawingKind::TrendLine, {{0, 1}}), 0, 0, Right, projection)));
}

}  // namespace drawing_geometry_test
