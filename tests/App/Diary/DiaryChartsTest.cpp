/*
 * Paints the diary's bar and line charts into images and checks single pixels, ink counts,
 * tooltips and labels. The expected places come from the charts' own RangeOf and YOf, joined with
 * the fixed side margins of 64 px on the left and 12 px on the right, so a change of margins
 * breaks the x values here. Render gives the image and Ink measures what was drawn on it. Hiding
 * amounts is a process-wide switch, which HiddenAmounts turns back off at the end of its scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "App/Diary/DiaryBarChart.h"
#include "App/Diary/DiaryLineChart.h"
#include "App/Diary/DiaryPalette.h"
#include "Core/Brokers/Money.h"
#include "Support/Pixels.h"

namespace diary_charts_test {

using vc::app::diary::ChartBar;
using vc::app::diary::DiaryBarChart;
using vc::app::diary::DiaryChart;
using vc::app::diary::DiaryLineChart;
using vc::app::diary::DiaryPalette;
using vc::core::brokers::Money;
using vc::core::common::TimeZone;

namespace {

// The chart painted over a section's background.
QImage Render(QWidget& chart, int width) {
    // Only the width is chosen here; the chart keeps its own height, so rows such as 196 or 236 in
    // the tests depend on that height.
    chart.resize(width, chart.height());
    QImage image(chart.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. DrawChildren alone leaves out the window background, so
    // this fill is the background that the tests compare with.
    image.fill(DiaryPalette::Surface);
    chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Pixels that differ from the background in a rectangle.
int Ink(const QImage& image, int left, int top, int right, int bottom) {
    // The area is cut to the image before the background pixels are taken away. The rectangle must
    // overlap the image, or the product no longer means an area.
    const int all = (std::min(right, image.width()) - std::max(0, left)) * (std::min(bottom, image.height()) - std::max(0, top));
    return all - vc::test::CountNear(image, DiaryPalette::Surface.rgb(), left, top, right, bottom, 8);
}

// Hides amounts for a scope, even if an assertion returns early. The destructor sets false rather
// than the former value, so two of these must not be nested.
class HiddenAmounts {
public:
    HiddenAmounts() { Money::SetHidden(true); }
    ~HiddenAmounts() { Money::SetHidden(false); }
};

TEST(DiaryChartsTest, TheAxisAlwaysHoldsZeroAndPadsOnlyTheSidesWithValues) {
    struct Case {
        std::vector<double> values;
        double low, high;
    };
    // The padding is 8 % of the span: -50 to 150 spans 200, so 16 is added on each side, giving
    // -66 and 166. A side that ends at 0 gets none, and with no span the axis runs from 0 to 1,
    // padded to 1.08.
    const Case cases[] = {
        {{}, 0, 1.08},
        {{0, 0}, 0, 1.08},
        {{100, 50}, 0, 108},
        {{-50, -100}, -108, 0},
        {{-50, 150}, -66, 166},
        {{-5}, -5.4, 0},
    };
    for (const Case& c : cases) {
        const auto [low, high] = DiaryChart::RangeOf(c.values);
        EXPECT_DOUBLE_EQ(low, c.low) << c.values.size();
        EXPECT_DOUBLE_EQ(high, c.high) << c.values.size();
    }
}

TEST(DiaryChartsTest, BarsRiseAndFallFromTheZeroLineInTheirColours) {
    DiaryBarChart chart;
    chart.SetBars({{"a", 100, "+"}, {"b", -50, "-"}, {"c", 0, "flat"}});
    const QImage image = Render(chart, 476);  // slots of 400 / 3 px
    // The span is 150 and the padding 12, so the axis runs from -62 to 112.
    const auto [low, high] = DiaryChart::RangeOf({100, -50, 0});
    const int zero = static_cast<int>(chart.YOf(0, low, high));
    // The middle of each slot, past the left margin: x is 130, 264 and 397.
    const int x0 = static_cast<int>(0.5 * 400 / 3 + 64);
    const int x1 = static_cast<int>(1.5 * 400 / 3 + 64);
    const int x2 = static_cast<int>(2.5 * 400 / 3 + 64);
    // Rows count downwards, so zero - 20 lies above the zero line.
    EXPECT_EQ(image.pixelColor(x0, zero - 20), DiaryPalette::Positive);
    EXPECT_EQ(image.pixelColor(x0, static_cast<int>(chart.YOf(100, low, high)) + 2), DiaryPalette::Positive);
    EXPECT_EQ(image.pixelColor(x0, zero + 20), DiaryPalette::Surface);
    EXPECT_EQ(image.pixelColor(x1, zero + 20), DiaryPalette::Negative);
    EXPECT_EQ(image.pixelColor(x1, zero - 20), DiaryPalette::Surface);
    EXPECT_EQ(vc::test::CountNear(image, DiaryPalette::Positive.rgb(), x2 - 20, 12, x2 + 20, 196, 0) +
                  vc::test::CountNear(image, DiaryPalette::Negative.rgb(), x2 - 20, 12, x2 + 20, 196, 0),
              0);  // a flat bar draws nothing
    // The grid: a solid line at the top and the bottom, a dashed one at 0.
    EXPECT_EQ(image.pixelColor(300, static_cast<int>(chart.YOf(high, low, high))), DiaryPalette::Border);
    // One row of 56 pixels: more than 10 but fewer than 50 coloured ones tell a dashed line from a
    // solid or a missing one.
    EXPECT_GT(vc::test::CountNear(image, DiaryPalette::Neutral.rgb(), 64, zero, 120, zero + 1, 0), 10);
    EXPECT_LT(vc::test::CountNear(image, DiaryPalette::Neutral.rgb(), 64, zero, 120, zero + 1, 0), 50);
}

TEST(DiaryChartsTest, ZeroBarsWithTipsDrawTheGridAndNoBarsWhileNoBarsDrawTheEmptyText) {
    DiaryBarChart chart;
    // One bar with a tip is enough for the chart to count as filled, though both values are 0.
    chart.SetBars({{"00", 0, "00: +$0.00 · 1 trades · 0 % ganadores"}, {"01", 0, ""}});
    const QImage grid = Render(chart, 400);
    EXPECT_EQ(grid.pixelColor(200, static_cast<int>(chart.YOf(1.08, 0, 1.08))), DiaryPalette::Border);
    EXPECT_EQ(vc::test::CountNear(grid, DiaryPalette::Positive.rgb(), 64, 0, 388, 220, 0), 0);

    chart.SetBars({{"00", 0, ""}});
    const QImage empty = Render(chart, 400);
    EXPECT_EQ(Ink(empty, 0, 0, 400, 90), 0);
    EXPECT_GT(Ink(empty, 100, 100, 300, 120), 20);  // "Sin trades en este periodo" in the middle
}

TEST(DiaryChartsTest, TwentyFourBarsAt800PixelsAreLabelledEverySecondBar) {
    // The slots are about 30 px wide for 24 bars at 800 px, 103 px for 7, and 10 px for 31 at 400
    // px; the narrower the slot, the more labels are skipped.
    EXPECT_EQ(DiaryBarChart::LabelStep(24, 800), 2);
    EXPECT_EQ(DiaryBarChart::LabelStep(7, 800), 1);
    EXPECT_EQ(DiaryBarChart::LabelStep(31, 400), 4);
    DiaryBarChart chart;
    std::vector<ChartBar> bars;
    // The values cycle through -1, 0 and 1, so labels are checked under falling, flat and rising
    // bars.
    for (int h = 0; h < 24; ++h) bars.push_back({QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')), h % 3 - 1.0, "t"});
    chart.SetBars(bars);
    const QImage image = Render(chart, 800);
    const double slot = (800 - 76) / 24.0;
    for (int i = 0; i < 24; ++i) {
        const int x = static_cast<int>((i + 0.5) * slot + 64);
        const int ink = Ink(image, x - 3, 200, x + 3, 216);
        if (i % 2 == 0)
            EXPECT_GT(ink, 0) << i;
        else
            EXPECT_EQ(ink, 0) << i;
    }
}

TEST(DiaryChartsTest, TheTooltipIsTheTipOfTheBarUnderThePointer) {
    DiaryBarChart chart;
    chart.SetBars({{"Lun", 10, "Lun: +$10.00 · 1 trades · 100 % ganadores"}, {"Mar", 0, ""}});
    // Two slots of 200 px: the first covers x from 64 to 264, the second from 264 to 464. That is
    // why 463 still hits bar 1 and 465 hits none.
    chart.resize(476, chart.height());
    const auto move = [&](double x) {
        // With no button held, QApplication passes a move on only to widgets with mouse tracking,
        // so this relies on the chart having it on. sendEvent returns after the handler ran, so
        // the tooltip can be read at once.
        QMouseEvent event(QEvent::MouseMove, QPointF(x, 100), chart.mapToGlobal(QPointF(x, 100)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&chart, &event);
        return chart.toolTip();
    };
    EXPECT_EQ(move(100), "Lun: +$10.00 · 1 trades · 100 % ganadores");
    EXPECT_EQ(move(300), "");
    EXPECT_EQ(move(30), "");  // over the amount labels
    EXPECT_EQ(chart.BarAt(463), 1);
    EXPECT_EQ(chart.BarAt(465), -1);
}

TEST(DiaryChartsTest, ASingleEquityPointSitsInTheMiddleWithTheSameDateOnBothSides) {
    DiaryLineChart chart;
    const TimeZone madrid = *TimeZone::Find("Europe/Madrid");
    // In UTC this is still 31 May at 22:00, which the two DateText checks below tell apart.
    chart.SetPoints({{1622498400, 120}}, madrid);  // 1 June 2021 00:00 in Madrid
    const QImage image = Render(chart, 600);
    EXPECT_DOUBLE_EQ(DiaryLineChart::XOf(0, 1, 600), 64 + 524 / 2.0);
    const auto [low, high] = DiaryChart::RangeOf({0, 120});
    const int y = static_cast<int>(chart.YOf(120, low, high));
    // The point is drawn at x = 326; the tolerance of 40 lets its softened edges count.
    EXPECT_GT(vc::test::CountNear(image, DiaryPalette::Positive.rgb(), 323, y - 3, 330, y + 3, 40), 0);
    EXPECT_EQ(vc::test::CountNear(image, DiaryPalette::Positive.rgb(), 64, 12, 300, 236, 40), 0);
    EXPECT_EQ(DiaryLineChart::DateText(1622498400, madrid), "01/06");
    EXPECT_EQ(DiaryLineChart::DateText(1622498400, TimeZone::Utc()), "31/05");
    EXPECT_GT(Ink(image, 64, 240, 110, 256), 0);
    EXPECT_GT(Ink(image, 540, 240, 588, 256), 0);

    // A falling curve draws in the losses' colour; a flat end in the gains'.
    chart.SetPoints({{1, 50}, {2, -30}}, madrid);
    // The colour follows the last value, not the direction: the second curve falls from 50 to 0
    // and still counts as a gain.
    EXPECT_GT(vc::test::CountNear(Render(chart, 600), DiaryPalette::Negative.rgb(), 64, 12, 588, 236, 0), 20);
    chart.SetPoints({{1, 50}, {2, 0}}, madrid);
    EXPECT_GT(vc::test::CountNear(Render(chart, 600), DiaryPalette::Positive.rgb(), 64, 12, 588, 236, 0), 20);
}

TEST(DiaryChartsTest, GridLabelsAreMaskedWhileAmountsAreHidden) {
    DiaryBarChart chart;
    chart.SetBars({{"a", 1000, "x"}, {"b", -400, "y"}});
    // The span is 1400 and the padding 112, so the axis runs from -512 to 1112.
    const auto [low, high] = DiaryChart::RangeOf({1000, -400});
    // The leftmost inked column of the label on a grid line (labels end at x = 56).
    const auto labelStart = [&](const QImage& image, double value) {
        const int y = static_cast<int>(chart.YOf(value, low, high));
        for (int x = 0; x < 58; ++x)
            if (Ink(image, x, y - 7, x + 1, y + 8) > 0) return x;
        // No ink on that line at all; the check for a start above 0 rules this out before the
        // starts are compared.
        return -1;
    };
    const QImage shown = Render(chart, 400);
    EXPECT_LT(labelStart(shown, high), labelStart(shown, 0));  // "$1,080" is wider than "$0"
    // The bars are not set again: the same chart painted once more must pick up the switch.
    HiddenAmounts hidden;
    const QImage masked = Render(chart, 400);
    const int start = labelStart(masked, 0);
    EXPECT_GT(start, 0);
    // Labels end at the same x, so equal starts mean equal widths, and the mask gives away neither
    // size nor sign.
    EXPECT_EQ(labelStart(masked, high), start);
    EXPECT_EQ(labelStart(masked, low), start);
}

}  // namespace

}  // namespace diary_charts_test
