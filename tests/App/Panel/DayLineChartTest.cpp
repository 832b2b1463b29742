// The enlarged day line painted into images, its crosshair driven by pointer events, and the day
// chart window over a quotes service that has no connection.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>

#include "App/Connections/IbkrConnection.h"
#include "App/Panel/DayChartWindow.h"
#include "App/Panel/DayLineChart.h"
#include "App/Panel/IbkrConnectionView.h"
#include "App/Panel/QtUiDispatcher.h"
#include "Core/Market/Instruments.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Ibkr/QuotesService.h"
#include "Support/Pictures.h"
#include "Support/Pixels.h"
#include "Support/TempFolder.h"

namespace day_line_chart_test {

using vc::app::panel::DayChartWindow;
using vc::app::panel::DayLineChart;

// Checks the day line chart by what it paints and the day chart window by what its widgets report.
// Chart tests follow one path: Day makes the points, Show hands them over, Paint renders the
// widget into an image filled with this colour, and Count looks for the chart's own colours in a
// rectangle. The crosshair test adds pointer events between two paints and compares the images.
// The window tests need a fixture, because ShowFor takes a quotes service; its connection is left
// down, so the window is seen without a quote.
constexpr QRgb Background = 0xff111823;
// 2024-03-07 14:00 UTC, five-minute points.
constexpr std::int64_t Start = 1709820000;

// Builds a climbing zigzag: each third point falls back, so the line has slopes both ways. With
// from 5000 and step 1 the values run 5000, 5003, 5006, 5003, 5006, 5009, 5006. A count of 0 gives
// an empty list.
std::vector<DayLineChart::Point> Day(int count, double from, double step) {
    std::vector<DayLineChart::Point> points;
    for (int i = 0; i < count; ++i) points.emplace_back(Start + 300 * i, from + step * i + (i % 3) * step * 2);
    return points;
}

// DrawChildren without DrawWindowBackground leaves the fill colour in place behind the painting.
// The image takes the chart's current size, so resize has to come first.
QImage Paint(DayLineChart& chart) {
    QImage image(chart.size(), QImage::Format_ARGB32);
    image.fill(Background);
    chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Hands the event straight to the chart and returns once it is handled, so the next Paint already
// shows its effect. The position is in the chart's own coordinates.
void MoveTo(DayLineChart& chart, double x, double y) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), chart.mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
}

// QRect's right and bottom are the last pixels inside it, so one is added to pass the edges beyond
// them: QRect(300, 374, 200, 26) goes on as 300, 374, 500, 400.
int Count(const QImage& image, const char* colour, QRect area) {
    return vc::test::CountNear(image, QColor(QString::fromLatin1(colour)).rgb(), area.left(), area.top(),
                               area.right() + 1, area.bottom() + 1, 12);
}

TEST(DayLineChartTest, TooFewPointsOrTooSmallAPlotShowTheNoDataText) {
    struct Case {
        int Points, Width, Height;
        bool NoData;
    };
    // The sizes sit on both sides of the limit. Taking off the 78 by 36 pixels that the next test
    // leaves outside the plot, 98x56 gives a plot of 20 by 20 and is drawn, while 97 wide or 55
    // high gives 19 and is not. One point is too few for a line at a size that otherwise works.
    for (const Case& c : {Case{1, 600, 300, true}, Case{0, 600, 300, true}, Case{40, 97, 300, true},
                          Case{40, 600, 55, true}, Case{40, 98, 56, false}, Case{40, 600, 300, false}}) {
        DayLineChart chart(2);
        chart.resize(c.Width, c.Height);
        chart.Show(Day(c.Points, 5000, 1), true, true, 4990);
        const QImage image = Paint(chart);
        const int line = Count(image, DayLineChart::UpColor, image.rect());
        const int text = Count(image, DayLineChart::TextColor, image.rect());
        if (c.NoData) {
            EXPECT_EQ(line, 0) << c.Points << " " << c.Width << "x" << c.Height;
            EXPECT_GT(text, 0) << c.Points << " " << c.Width << "x" << c.Height;
        } else {
            EXPECT_GT(line, 0) << c.Points << " " << c.Width << "x" << c.Height;
        }
    }
}

TEST(DayLineChartTest, TheLineTakesTheDirectionsColourAndTheCloseCountsOnlyAboveZero) {
    struct Case {
        bool Up;
        bool HasClose;
        double Close;
        const char* Colour;
        const char* Other;
        bool CloseKept;
    };
    // The points rise in all four cases, so the falling colour in the second one can come only
    // from the flag passed to Show. A close is kept when it is both announced and above zero: 0
    // with the flag set is dropped, and so is 4990 without the flag.
    for (const Case& c : {Case{true, true, 4990, DayLineChart::UpColor, DayLineChart::DownColor, true},
                          Case{false, true, 4990, DayLineChart::DownColor, DayLineChart::UpColor, true},
                          Case{true, true, 0, DayLineChart::UpColor, DayLineChart::DownColor, false},
                          Case{true, false, 4990, DayLineChart::UpColor, DayLineChart::DownColor, false}}) {
        DayLineChart chart(2);
        chart.resize(900, 400);
        chart.Show(Day(60, 5000, 0.5), c.HasClose, c.Up, c.Close);
        const QImage image = Paint(chart);
        // The plot starts 10 pixels down and ends 26 above the bottom, hence 36 off the height;
        // the 78 pixels on the right hold the price labels. For 900x400 that is x 0 to 821 and y
        // 10 to 373.
        const QRect plot(0, 10, 900 - 78, 400 - 36);
        EXPECT_GT(Count(image, c.Colour, plot), 200) << c.Up;
        EXPECT_EQ(Count(image, c.Other, plot), 0) << c.Up;
        EXPECT_EQ(chart.PreviousClose().has_value(), c.CloseKept) << c.Close;
    }
}

TEST(DayLineChartTest, PricesAreSpanishNumbersWithTheChartsDecimals) {
    struct Case {
        int Decimals;
        double Price;
        const char* Text;
    };
    // The number of decimals is held between 0 and 6: asking for 9 prints six of them, and -1
    // rounds 3.7 to a whole 4. No points are needed, as PriceText depends on the decimals alone.
    for (const Case& c : {Case{2, 5012.25, "5.012,25"}, Case{0, 18000.4, "18.000"}, Case{9, 1.5, "1,500000"},
                          Case{-1, 3.7, "4"}}) {
        DayLineChart chart(c.Decimals);
        EXPECT_EQ(chart.PriceText(c.Price).toStdString(), c.Text) << c.Decimals;
    }
}

TEST(DayLineChartTest, TheCrosshairFollowsThePointerInsideThePlotOnly) {
    DayLineChart chart(2);
    chart.resize(900, 400);
    chart.Show(Day(25, 5000, 0.5), true, true, 4995);
    chart.show();
    // The picture without a crosshair has to be taken before the first move; it is the reference
    // for both comparisons below.
    const QImage plain = Paint(chart);

    MoveTo(chart, 400, 200);
    ASSERT_TRUE(chart.Hovering());
    const QImage crossed = Paint(chart);
    vc::test::KeepPicture(crossed, "day-line-chart-crosshair.png");
    // The read-out at the top left, the time tag under the plot and the vertical line.
    EXPECT_GT(vc::test::CountNear(crossed, qRgb(255, 255, 255), 0, 10, 300, 28, 40), 20);
    EXPECT_GT(Count(crossed, DayLineChart::TagBackground, QRect(300, 400 - 26, 200, 26)), 50);
    // The changed rectangle must reach from the read-out, at row 12 or higher, down to the time
    // tags, which begin at row 374.
    const QRect changed = vc::test::ChangedArea(plain, crossed);
    EXPECT_LE(changed.top(), 12);
    EXPECT_GE(changed.bottom(), 400 - 26);

    MoveTo(chart, 900 - 78 + 5, 200);  // in the price labels
    EXPECT_TRUE(chart.Hovering());
    // x is 827 here, past the plot's 822 pixels but still inside the widget. Hovering therefore
    // stays true while the crosshair goes away, and the image must equal the first one pixel for
    // pixel. Only the leave event ends the hover.
    EXPECT_EQ(Paint(chart), plain);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart, &leave);
    EXPECT_FALSE(chart.Hovering());
}

// Supplies a quotes service whose connection is not opened by the test. The order of the members
// matters: they are destroyed in reverse, so the service goes before the view, the connection and
// the store it was built on, and the folder goes last.
class DayChartWindowTest : public ::testing::Test {
protected:
    vc::test::TempFolder folder_;
    vc::core::quotes::FavoritesStore store_{folder_ / "favorites.json"};
    vc::app::connections::IbkrConnection ibkr_;
    vc::app::panel::IbkrConnectionView view_{ibkr_};
    vc::ibkr::QuotesService service_{view_, store_, std::make_unique<vc::app::panel::QtUiDispatcher>()};
};

TEST_F(DayChartWindowTest, ASecondShowBringsTheOpenWindowAndWithoutAQuoteItShowsDashesInTheUpColour) {
    QWidget host;
    host.resize(1400, 900);
    const auto es = vc::core::market::Instruments::Get("ES");
    // The window is found again by its symbol: a second ShowFor for ES returns the same pointer,
    // while NQ further down gets a window of its own.
    DayChartWindow* first = DayChartWindow::ShowFor(service_, es, &host);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle().toStdString(), "ES · evolución del día");
    EXPECT_EQ(DayChartWindow::ShowFor(service_, es, &host), first);
    EXPECT_EQ(DayChartWindow::OpenFor("ES"), first);

    EXPECT_EQ(first->PriceLabel()->text().toStdString(), "—");
    EXPECT_EQ(first->ChangeLabel()->text().toStdString(), "—");
    EXPECT_TRUE(first->ChangeLabel()->styleSheet().contains(QLatin1String(DayLineChart::UpColor)));
    // Without a quote the direction falls back to up, which is why the dash in the change label
    // carries the rising colour. No previous close is set either.
    EXPECT_TRUE(first->Chart()->Up());
    EXPECT_FALSE(first->Chart()->PreviousClose());
    EXPECT_EQ(first->Chart()->Decimals(), 2);

    DayChartWindow* nq = DayChartWindow::ShowFor(service_, vc::core::market::Instruments::Get("NQ"), &host);
    EXPECT_NE(nq, first);
    first->close();
    // Closing leaves the deletion to a deferred event, and no event loop runs in the test, so it
    // is sent by hand. The window can be found by its symbol until then, so the check for null has
    // to follow this line.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(DayChartWindow::OpenFor("ES"), nullptr);
    DayChartWindow* again = DayChartWindow::ShowFor(service_, es, nullptr);
    EXPECT_EQ(DayChartWindow::OpenFor("ES"), again);
    // This window was given no host, so the test deletes it itself. Direct deletion must also take
    // it out of the lookup, just as closing does.
    delete again;
    EXPECT_EQ(DayChartWindow::OpenFor("ES"), nullptr);
    nq->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace day_line_chart_test
