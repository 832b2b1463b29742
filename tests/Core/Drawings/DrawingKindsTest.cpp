/*
 * Pins the rules that hold for each kind of drawing, apart from any screen or file: how many
 * points it needs, how its points are tidied and dragged, its first style, its Fibonacci prices
 * and the distance to its segments. The later tests cover the edits a user makes to colour, width,
 * text and alarm. Most tests are tables of input and expected output, so a new rule is usually a
 * new row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Drawings/Drawing.h"
#include "Core/Drawings/DrawingEdits.h"
#include "Core/Drawings/DrawingKinds.h"

namespace drawing_kinds_test {

using namespace vc::core::drawings;
using P = DrawingPoint;

TEST(DrawingKinds, PointsNeededAndLabels) {
    // A value outside the enum is treated as a rectangle, with two points and the rectangle's
    // label, instead of failing.
    const std::pair<DrawingKind, int> needed[] = {
        {DrawingKind::HorizontalLine, 1}, {DrawingKind::HorizontalRay, 1}, {DrawingKind::TrendLine, 2},
        {DrawingKind::FibRetracement, 2}, {DrawingKind::FibExtension, 3}, {DrawingKind::Rectangle, 2},
        {DrawingKind::Long, 3},           {DrawingKind::Short, 3},        {static_cast<DrawingKind>(42), 2},
    };
    for (const auto& [kind, n] : needed) EXPECT_EQ(DrawingKinds::PointsNeeded(kind), n) << static_cast<int>(kind);
    EXPECT_EQ(DrawingKinds::Label(static_cast<DrawingKind>(-1)), "Rectángulo");
    EXPECT_TRUE(DrawingKinds::IsLine(DrawingKind::TrendLine));
    EXPECT_FALSE(DrawingKinds::IsLine(DrawingKind::Rectangle));
    EXPECT_TRUE(DrawingKinds::IsPosition(DrawingKind::Short));
}

TEST(DrawingKinds, Normalize) {
    struct Case {
        DrawingKind kind;
        std::vector<P> in, out;
    };
    // In a position the target takes the time of the stop, so 300 becomes 200 in the first row.
    // Normalize doesn't hold the stop to the right of the entry: the short keeps 50. An unfinished
    // position with two points and the other kinds come back unchanged.
    const Case cases[] = {
        {DrawingKind::Long, {{100, 10}, {200, 9}, {300, 12}}, {{100, 10}, {200, 9}, {200, 12}}},
        {DrawingKind::Short, {{100, 10}, {50, 11}, {300, 8}}, {{100, 10}, {50, 11}, {50, 8}}},
        {DrawingKind::Long, {{100, 10}, {200, 9}}, {{100, 10}, {200, 9}}},
        {DrawingKind::FibExtension, {{100, 10}, {200, 9}, {300, 12}}, {{100, 10}, {200, 9}, {300, 12}}},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawingKinds::Normalize(c.kind, c.in), c.out);
}

TEST(DrawingKinds, MoveHandle) {
    struct Case {
        DrawingKind kind;
        int handle;
        P to;
        std::vector<P> out;
    };
    // Entry, stop and target, in that order. The trend line and extension rows use the same three
    // points, so their results can be compared with the position's.
    const std::vector<P> position = {{100, 10}, {200, 9}, {200, 12}};
    // Dragging the stop or the target moves the time of both but the price of only one. In the
    // first row the target is dragged to time 50, is held at the entry's 100, and takes the stop
    // there with it.
    const Case cases[] = {
        {DrawingKind::Short, 2, {50, 15}, {{100, 10}, {100, 9}, {100, 15}}},   // never left of the entry
        {DrawingKind::Long, 1, {300, 8}, {{100, 10}, {300, 8}, {300, 12}}},    // stop and target share a time
        {DrawingKind::Long, 0, {150, 11}, {{150, 11}, {200, 9}, {200, 12}}},   // the entry moves alone
        {DrawingKind::TrendLine, 5, {150, 11}, {{100, 10}, {200, 9}, {200, 12}}},  // outside the list
        {DrawingKind::FibExtension, 2, {50, 15}, {{100, 10}, {200, 9}, {50, 15}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawingKinds::MoveHandle(c.kind, position, c.handle, c.to.Time, c.to.Price), c.out) << c.handle;
}

TEST(DrawingKinds, StyleForNew) {
    // A current style equal to this default counts as not chosen, and then the kind picks the
    // colour. Any other style is used whole for every kind listed here.
    const DrawingStyle def;
    const DrawingStyle chosen{"#123456", 3, DrawingLineStyle::Dashed, "#000000"};
    struct Case {
        DrawingKind kind;
        std::optional<DrawingStyle> current;
        std::optional<std::string> color;
    };
    const Case cases[] = {
        {DrawingKind::TrendLine, def, "#1f6feb"},   {DrawingKind::Rectangle, def, "#1f6feb"},
        {DrawingKind::Long, def, "#c9d1d9"},        {DrawingKind::FibRetracement, def, "#f2cc60"},
        {DrawingKind::TrendLine, chosen, "#123456"}, {DrawingKind::Short, chosen, "#123456"},
        {DrawingKind::TrendLine, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto style = DrawingKinds::StyleForNew(c.kind, c.current);
        // Stops the test on a mismatch, so c.color surely has a value where it is read below.
        ASSERT_EQ(style.has_value(), c.color.has_value());
        if (!style) continue;
        EXPECT_EQ(style->Color, *c.color);
        if (c.current == chosen) EXPECT_EQ(*style, chosen);
        else EXPECT_EQ(style->Width, 1.5);
    }
}

TEST(DrawingKinds, FibonacciLevels) {
    const std::vector<P> swing = {{0, 100}, {10, 200}, {20, 150}};
    // A retracement measures back from the second point: 200 - 0.38 x 100 = 162. The third point
    // of the swing is ignored.
    const auto retracement = DrawingKinds::FibonacciLevels(DrawingKind::FibRetracement, swing);
    const std::vector<FibonacciLevel> r(retracement.begin(), retracement.end());
    const std::vector<FibonacciLevel> wantR = {{0.38, 162}, {0.5, 150}, {0.61, 139}, {0.79, 121}};
    ASSERT_EQ(r.size(), wantR.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].Ratio, wantR[i].Ratio);
        EXPECT_NEAR(r[i].Price, wantR[i].Price, 1e-9);
    }
    const auto extension = DrawingKinds::FibonacciLevels(DrawingKind::FibExtension, swing);
    // An extension adds the first move to the third point: 150 + 1.68 x (200 - 100) = 318.
    const std::vector<FibonacciLevel> wantE = {{1.0, 250}, {1.68, 318}, {2.0, 350}};
    ASSERT_EQ(extension.size(), wantE.size());
    for (std::size_t i = 0; i < wantE.size(); ++i) EXPECT_NEAR(extension[i].Price, wantE[i].Price, 1e-9);
    // With two points there is no base to project from, so the list is empty, as it is for kinds
    // without levels.
    EXPECT_TRUE(DrawingKinds::FibonacciLevels(DrawingKind::FibExtension, std::span(swing).first(2)).empty());
    EXPECT_TRUE(DrawingKinds::FibonacciLevels(DrawingKind::TrendLine, swing).empty());
}

TEST(DrawingKinds, DistanceToSegment) {
    const DrawingSegment s{{0, 0}, {10, 0}};
    EXPECT_DOUBLE_EQ(DrawingKinds::DistanceToSegment(5, 3, s), 3);
    // The nearest point is (10, 0), 3 across and 4 down, so the distance is 5. The endless line
    // through the segment would give 4.
    EXPECT_DOUBLE_EQ(DrawingKinds::DistanceToSegment(13, 4, s), 5);     // beyond the end: to the end point
    EXPECT_DOUBLE_EQ(DrawingKinds::DistanceToSegment(3, 4, {{0, 0}, {0, 0}}), 5);  // a point
    // Infinity for an empty list, so that having no segments never counts as being near.
    EXPECT_TRUE(std::isinf(DrawingKinds::DistanceToSegments({}, 1, 1)));
    const DrawingSegment two[] = {s, {{0, 10}, {10, 10}}};
    // 8 px from the first segment and 2 px from the second: the smallest counts.
    EXPECT_DOUBLE_EQ(DrawingKinds::DistanceToSegments(two, 5, 8), 2);
}

TEST(DrawingEdits, NormalizeColor) {
    // Outer spaces and all leading # signs are dropped and letters made lower case; what is left
    // must be exactly six hex digits. Anything else gives no colour rather than a repaired one.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {" ##A1B2C3 ", "#a1b2c3"}, {"a1b2c3", "#a1b2c3"}, {"#a1b2c", std::nullopt},
        {"#a1b2cg", std::nullopt}, {"", std::nullopt},     {"#a1b2c3d", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(DrawingEdits::NormalizeColor(text), want) << text;
    EXPECT_EQ(DrawingEdits::ClampWidth(0.5), 1);
    EXPECT_EQ(DrawingEdits::ClampWidth(12), 8);
    EXPECT_EQ(DrawingEdits::ClampWidth(2.5), 2.5);
}

TEST(DrawingEdits, Apply) {
    Drawing line;
    line.Kind = DrawingKind::HorizontalLine;
    line.Points = MakePoints({{0, 100}});
    line.Alarm = false;
    line.AlarmFired = true;
    const DrawingStyle wide{"#000000", 20, DrawingLineStyle::Dotted, "#ffffff"};
    // The spaces are trimmed before the cut to 60 characters. Cutting first would leave 58 x and
    // two spaces.
    const std::string seventy = "  " + std::string(70, 'x') + "  ";

    const Drawing on = DrawingEdits::Apply(line, wide, seventy, true);
    EXPECT_EQ(on.Style.Width, 8);
    EXPECT_EQ(on.Text, std::string(60, 'x'));
    EXPECT_TRUE(on.Alarm);
    EXPECT_FALSE(on.AlarmFired);  // switched on: re-armed
    EXPECT_EQ(on.Points, line.Points);

    // Only going from off to on clears AlarmFired. Saving other edits with the alarm left on must
    // not make it sound again at the same price.
    Drawing firedOn = line;
    firedOn.Alarm = true;
    EXPECT_TRUE(DrawingEdits::Apply(firedOn, wide, "", true).AlarmFired);   // left on: stays silent
    EXPECT_TRUE(DrawingEdits::Apply(firedOn, wide, "", false).AlarmFired);  // switched off: flag kept

    // Text cut by characters, never inside one.
    EXPECT_EQ(DrawingEdits::Apply(line, wide, std::string(59, 'a') + "ñb", false).Text, std::string(59, 'a') + "ñ");

    // On an extension only the style is applied: the text is dropped and the alarm stays on
    // although false was passed.
    Drawing fib;
    fib.Kind = DrawingKind::FibExtension;
    fib.Points = MakePoints({{0, 1}, {1, 2}, {2, 3}});
    fib.Alarm = true;
    const Drawing edited = DrawingEdits::Apply(fib, wide, "texto", false);
    EXPECT_EQ(edited.Text, "");
    EXPECT_TRUE(edited.Alarm);
    EXPECT_EQ(edited.Style.LineStyle, DrawingLineStyle::Dotted);
}

}  // namespace drawing_kinds_test
