// The payoff chart: its axis values, its interpolation and what it paints.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <QImage>

#include "App/Chains/PayoffChart.h"
#include "Support/Pictures.h"

namespace payoff_chart_test {

using vc::app::chains::PayoffChart;
using vc::core::options::PayoffPoint;

namespace {

TEST(PayoffChartTest, Ticks) {
    EXPECT_EQ(PayoffChart::Ticks(6, -100, 1100), (std::vector<double>{0, 200, 400, 600, 800, 1000}));
    EXPECT_FALSE(std::signbit(PayoffChart::Ticks(6, -100, 1100)[0]));  // not a negative zero
    EXPECT_EQ(PayoffChart::Ticks(7, 4800, 5200), (std::vector<double>{4800, 4850, 4900, 4950, 5000, 5050, 5100, 5150,
                                                                      5200}));
    // a degenerate range draws no ticks
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(PayoffChart::Ticks(6, 5, 5).empty());
    EXPECT_TRUE(PayoffChart::Ticks(6, 10, 5).empty());
    EXPECT_TRUE(PayoffChart::Ticks(6, nan, 5).empty());
    EXPECT_TRUE(PayoffChart::Ticks(6, 0, std::numeric_limits<double>::infinity()).empty());
}

TEST(PayoffChartTest, ProfitAtPrice) {
    PayoffChart chart;
    chart.SetCurve({{90, -100}, {100, -100}, {100, 50}, {110, 150}});
    EXPECT_DOUBLE_EQ(chart.ProfitAtPrice(95), -100);
    EXPECT_DOUBLE_EQ(chart.ProfitAtPrice(100), -100);  // the first point at or above the price
    EXPECT_DOUBLE_EQ(chart.ProfitAtPrice(105), 100);
    EXPECT_DOUBLE_EQ(chart.ProfitAtPrice(200), 150);
    chart.SetCurve({{100, -100}, {100, 50}, {110, 150}});
    EXPECT_DOUBLE_EQ(chart.ProfitAtPrice(100), 50);  // a vertical step: the later point
}

TEST(PayoffChartTest, PaintsTheCurveInProfitAndLossColours) {
    PayoffChart chart;
    chart.resize(480, 250);
    QImage empty = chart.grab().toImage();
    EXPECT_EQ(empty.pixelColor(400, 30), QColor("#0f1318"));
    // a long call: a loss left of the strike, a profit right of it
    chart.SetCurve({{4800, -500}, {5000, -500}, {5100, 4500}});
    chart.SetBreakEvens({5010});
    chart.SetUnderlyingPrice(4990);
    const QImage image = chart.grab().toImage();
    vc::test::KeepPicture(image, "payoff_chart.png");
    int green = 0, red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == QColor("#26a69a")) ++green;
            if (c == QColor("#ef5350")) ++red;
        }
    EXPECT_GT(green, 50);
    EXPECT_GT(red, 50);
}

}  // namespace

}  // namespace payoff_chart_test
