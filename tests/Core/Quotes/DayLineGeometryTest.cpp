/*
 * Checks how one day's prices are laid out as a line in a chart: grid steps, hour marks, both axes
 * and the point under the crosshair. Of turns the points, an optional previous close and a total
 * size into a geometry, or into nothing when there is too little to draw, and the later queries
 * run on that geometry. Of the total width 78 units lie outside the plot, so 978 leaves 900.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Core/Quotes/DayLineGeometry.h"

namespace day_line_geometry_test {

using vc::core::common::TimeZone;
using vc::core::quotes::DayLineGeometry;

TEST(DayLineGeometryTest, NiceStepRoundsUpToOneTwoTwoAndAHalfFiveOrTen) {
    struct Case {
        double X, Step;
    };
    for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{std::nan(""), 1}, Case{1, 1}, Case{1.5, 2}, Case{2, 2},
                          Case{2.2, 2.5}, Case{3, 5}, Case{7, 10}, Case{0.03, 0.05}, Case{120, 200}, Case{250, 250}})
        EXPECT_DOUBLE_EQ(DayLineGeometry::NiceStep(c.X), c.Step) << c.X;
}

TEST(DayLineGeometryTest, HourStepIsTheFirstAtLeast80UnitsApart) {
    struct Case {
        double SpanHours, PlotWidth;
        int Step;
    };
    // At 24 h in 300 units an hour takes 12.5, so 6 h would give 75 and 12 h is chosen. In 60
    // units even 24 h falls short of 80, yet 24 is still the answer.
    for (const Case& c : {Case{2, 900, 1}, Case{24, 300, 12}, Case{24, 900, 3}, Case{24, 60, 24}, Case{0, 500, 1}})
        EXPECT_EQ(DayLineGeometry::HourStep(c.SpanHours * 3600, c.PlotWidth), c.Step)
            << c.SpanHours << " h in " << c.PlotWidth;
}

TEST(DayLineGeometryTest, TooFewPointsOrTooSmallAPlotGiveNoGeometry) {
    const std::vector<DayLineGeometry::Point> two{{0, 10}, {300, 11}};
    EXPECT_FALSE(DayLineGeometry::Of({{0, 10}}, std::nullopt, 900, 500));
    EXPECT_FALSE(DayLineGeometry::Of(two, std::nullopt, 97, 500));
    EXPECT_FALSE(DayLineGeometry::Of(two, std::nullopt, 900, 55));
    EXPECT_TRUE(DayLineGeometry::Of(two, std::nullopt, 98, 56));
}

TEST(DayLineGeometryTest, EqualPricesSpreadOverABandAndThePreviousCloseLiesInside) {
    const auto flat = DayLineGeometry::Of({{0, 5000}, {300, 5000}}, std::nullopt, 978, 536);
    ASSERT_TRUE(flat);
    EXPECT_DOUBLE_EQ(flat->Low(), 5000 - 2.5);
    EXPECT_DOUBLE_EQ(flat->High(), 5000 + 2.5);
    EXPECT_DOUBLE_EQ(flat->Y(5000), 10 + flat->PlotHeight() / 2);

    // The previous close widens the range to 100..120, and 6 % of those 20 is added at each end,
    // giving the margin of 1.2.
    const auto above = DayLineGeometry::Of({{0, 110}, {300, 120}}, 100.0, 978, 536);
    ASSERT_TRUE(above);
    EXPECT_DOUBLE_EQ(above->Low(), 100 - 1.2);
    EXPECT_DOUBLE_EQ(above->High(), 120 + 1.2);
    EXPECT_GT(above->Y(100), above->Y(110));
    EXPECT_DOUBLE_EQ(above->X(0), 0);
    EXPECT_DOUBLE_EQ(above->X(300), 900);
    EXPECT_EQ(above->GridPrices(), (std::vector<double>{100, 105, 110, 115, 120}));
}

TEST(DayLineGeometryTest, HourTicksStartAfterTheLocalHourOfTheFirstPoint) {
    // 2024-03-07 14:20 UTC to 16:20 UTC in a plot 900 wide: ticks every hour on the hour.
    const std::int64_t first = 1709821200;
    const auto g = DayLineGeometry::Of({{first, 1}, {first + 7200, 2}}, std::nullopt, 978, 500);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->HourTicks(TimeZone::Utc()), (std::vector<std::int64_t>{1709823600, 1709827200}));
    // Kolkata is 5:30 ahead: its hours fall on the half hour in UTC.
    EXPECT_EQ(g->HourTicks(*TimeZone::Find("Asia/Kolkata")), (std::vector<std::int64_t>{1709821800, 1709825400}));
}

TEST(DayLineGeometryTest, TheCrosshairTakesTheNearestPointAndNoneOutsideThePlot) {
    const std::vector<DayLineGeometry::Point> points{{0, 1}, {100, 2}, {200, 3}};
    // One second is one unit here, so x = 50 lies midway between the points at 0 and 100.
    const auto g = DayLineGeometry::Of(points, std::nullopt, 278, 500);  // plot 200 wide
    ASSERT_TRUE(g);
    EXPECT_EQ(DayLineGeometry::Nearest(points, *g, 49), 0u);
    EXPECT_EQ(DayLineGeometry::Nearest(points, *g, 50), 0u);  // equally near: the first
    EXPECT_EQ(DayLineGeometry::Nearest(points, *g, 200), 2u);
    EXPECT_FALSE(DayLineGeometry::Nearest(points, *g, 200.5));
    EXPECT_FALSE(DayLineGeometry::Nearest(points, *g, -1));
}

}  // namespace day_line_geometry_test
