/*
 * Checks the price and geometry queries of a drawing, its equality and its copy with new points.
 * Queries that have no answer give an empty optional, while equality looks at which point list is
 * shared and not at what it contains.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core/Drawings/Drawing.h"

namespace drawing_test {

using namespace vc::core::drawings;

Drawing Make(DrawingKind kind, std::vector<DrawingPoint> points) {
    Drawing d;
    d.Kind = kind;
    d.Points = MakePoints(std::move(points));
    d.Alarm = true;
    return d;
}

TEST(Drawing, AlarmPriceAndDistance) {
    const Drawing trend = Make(DrawingKind::TrendLine, {{0, 100}, {10, 110}});
    EXPECT_EQ(trend.AlarmPrice(20), 120);   // extended beyond its end
    EXPECT_EQ(trend.AlarmPrice(-10), 90);
    // Both points lie at time 5, so no slope can be formed and the first point's price, 100, holds
    // for any time.
    EXPECT_EQ(Make(DrawingKind::TrendLine, {{5, 100}, {5, 110}}).AlarmPrice(20), 100);
    EXPECT_EQ(Make(DrawingKind::TrendLine, {{5, 100}}).AlarmPrice(20), std::nullopt);  // one point: no level
    EXPECT_EQ(Make(DrawingKind::TrendLine, {{5, 100}}).AlarmDistance(100, 20), std::nullopt);
    EXPECT_EQ(Make(DrawingKind::HorizontalRay, {{50, 7}}).AlarmPrice(0), 7);
    EXPECT_EQ(Make(DrawingKind::HorizontalLine, {}).AlarmPrice(0), std::nullopt);

    const Drawing box = Make(DrawingKind::Rectangle, {{0, 20}, {10, 10}});
    // The band runs from 10 to 20: inside it or on its edge the distance is 0, while 25 and 5 both
    // lie 5 outside.
    const std::pair<double, double> band[] = {{15, 0}, {20, 0}, {25, 5}, {5, 5}};
    for (const auto& [price, distance] : band) EXPECT_EQ(box.AlarmDistance(price, 0), distance) << price;
    EXPECT_EQ(Make(DrawingKind::FibRetracement, {{0, 1}, {1, 2}}).AlarmDistance(1, 0), std::nullopt);
    EXPECT_EQ(Make(DrawingKind::Long, {{0, 1}, {1, 2}, {1, 3}}).AlarmDistance(1, 0), std::nullopt);
}

TEST(Drawing, EqualityComparesPointsByIdentity) {
    const Drawing a = Make(DrawingKind::HorizontalLine, {{0, 1}});
    Drawing b = a;
    EXPECT_EQ(a, b);
    // An equal list in a new allocation already makes the drawings differ.
    b.Points = MakePoints({{0, 1}});
    EXPECT_NE(a, b);
    // NaN never equals itself under plain ==, so points need their own rule to compare equal here.
    EXPECT_EQ((DrawingPoint{0, NAN}), (DrawingPoint{0, NAN}));
}

TEST(Drawing, WithPointsNormalisesAndRearms) {
    Drawing fired = Make(DrawingKind::Long, {{0, 1}, {1, 2}, {1, 3}});
    fired.AlarmFired = true;
    fired.Text = "x";
    // The third point's time 300 is pulled back to the second's 200; its price stays.
    const Drawing moved = fired.WithPoints({{100, 10}, {200, 9}, {300, 12}});
    EXPECT_FALSE(moved.AlarmFired);
    EXPECT_EQ(moved.Text, "x");
    EXPECT_EQ(moved.PointList(), (std::vector<DrawingPoint>{{100, 10}, {200, 9}, {200, 12}}));
}

}  // namespace drawing_test
