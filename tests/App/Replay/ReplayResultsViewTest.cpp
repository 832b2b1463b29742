/*
 * Checks how a finished replay is presented: money and summary texts, the cards and tables of the
 * results view, and the pixels of the equity curve. Results are filled in by hand, so no replay is
 * run. The view is read back through its labels and table model, and the curve is painted into an
 * image whose pixels near a colour are counted. Curve positions rest on a margin of 10 pixels and
 * a plot 170 rows high.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

#include <QAbstractItemView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>

#include "App/Replay/EquityCurve.h"
#include "App/Replay/ReplayResultsView.h"
#include "Support/Pictures.h"
#include "Support/Pixels.h"

namespace replay_results_view_test {

using namespace std::chrono;
using vc::app::replay::EquityCurve;
using vc::app::replay::ReplayResultsView;
using vc::core::replay::EquityPoint;
using vc::core::replay::ReplayResult;
using vc::core::replay::ReplaySettings;
using vc::core::replay::ReplayTrade;

// These have to equal the colours the view and the curve use; the card checks compare them
// exactly, the curve checks within a tolerance.
const QRgb GainColour = qRgb(0x3f, 0xb9, 0x50);
const QRgb LossColour = qRgb(0xf8, 0x51, 0x49);
const QRgb ZeroColour = qRgb(0x30, 0x36, 0x3d);

// The points share one time, which does no harm because the curve spaces them by their index.
std::vector<EquityPoint> Equity(std::vector<double> values) {
    std::vector<EquityPoint> points;
    for (double v : values) points.push_back({system_clock::time_point{}, v});
    return points;
}

// Renders straight into an image, so no window is needed. It starts out transparent, so what is
// counted was painted by the curve.
QImage Paint(const std::vector<EquityPoint>& points, int width = 400, int height = EquityCurve::Height) {
    EquityCurve curve;
    curve.SetPoints(points);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    curve.Render(painter, width, height);
    return image;
}

// Card texts in order: title, value, and the value's colour.
struct CardText {
    QString Title, Value;
    // Read from the value label; the title's colour is not kept.
    QColor Colour;
};

// Relies on the labels being created in pairs, title before value: labels 0 and 1 make card 0,
// labels 2 and 3 make card 1.
std::vector<CardText> Cards(const ReplayResultsView& view) {
    std::vector<CardText> cards;
    const auto labels = view.CardsArea()->findChildren<QLabel*>();
    // Style sheet colours reach the palette only once a widget is polished, which otherwise
    // happens when it is first shown.
    for (QLabel* label : labels) label->ensurePolished();
    for (int i = 0; i + 1 < labels.size(); i += 2)
        cards.push_back({labels[i]->text(), labels[i + 1]->text(), labels[i + 1]->palette().color(QPalette::WindowText)});
    return cards;
}

TEST(ReplayResultsViewTest, MoneyShowsTheSignAndWholeDollars) {
    // The sign comes from the amount before rounding, so -0.4 keeps its minus in front of 0, while
    // an exact 0 has no sign. Halves round away from zero, 0.5 giving +1. The minus is the
    // typographic U+2212, not a hyphen.
    const std::pair<double, const char*> cases[] = {
        {0, "0 $"}, {2500, "+2,500 $"}, {-0.4, "\u22120 $"}, {-1234.6, "\u22121,235 $"}, {0.5, "+1 $"}, {1e6, "+1,000,000 $"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(ReplayResultsView::Money(value), text) << value;
}

TEST(ReplayResultsViewTest, SummaryCountsDaysThatCouldNotBeReplayed) {
    ReplayResult r;
    r.Candles = 12345;
    r.Days = 3;
    r.Counters.OrdersPlaced = 40;
    r.Counters.OrdersFilled = 12;
    r.Elapsed = milliseconds(2345);
    EXPECT_EQ(ReplayResultsView::Summary(r),
              "12.345 velas · 3 días · 40 órdenes colocadas, 12 ejecutadas · calculado en 2,3 s");
    // One skipped and one changed day are reported together as 2. With both at zero, as above, the
    // clause is left out.
    r.SkippedDays = 1;
    r.ChangedDays = 1;
    EXPECT_EQ(ReplayResultsView::Summary(r),
              "12.345 velas · 3 días · 40 órdenes colocadas, 12 ejecutadas · calculado en 2,3 s · 2 días sin "
              "operar: no se pudieron leer");
}

TEST(ReplayResultsViewTest, ARunWithoutTradesShowsZerosAndAnEmptyCurve) {
    ReplayResultsView view;
    // With default settings and a net of 0 the final capital card shows the starting capital,
    // 20,000.
    view.Show(ReplayResult{}, ReplaySettings{});
    const auto cards = Cards(view);
    ASSERT_EQ(cards.size(), 17u);
    EXPECT_EQ(cards[0].Title, "Operaciones");
    EXPECT_EQ(cards[0].Value, "0");
    EXPECT_EQ(cards[5].Title, "Profit factor");
    // A factor of 0 is shown in the loss colour even though nothing was lost.
    EXPECT_EQ(cards[5].Value, "0,00");
    EXPECT_EQ(cards[5].Colour, QColor(LossColour));
    EXPECT_EQ(cards[13].Title, "Capital final");
    EXPECT_EQ(cards[13].Value, "+20,000 $");
    EXPECT_EQ(cards[13].Colour, QColor(Qt::white));  // net 0
    EXPECT_EQ(cards[16].Title, "Hueco / pérdida diaria");
    EXPECT_EQ(cards[16].Value, "0 / 0");
    ASSERT_EQ(view.Tabs()->count(), 4);
    EXPECT_EQ(view.Tabs()->tabText(3), "Operaciones (0)");
    EXPECT_EQ(view.Tabs()->currentIndex(), 0);
}

TEST(ReplayResultsViewTest, CardsAndTablesOfARunWithTrades) {
    ReplayResult r;
    r.Stats.Trades = 2;
    r.Stats.Wins = 2;
    r.Stats.WinRate = 1;
    r.Stats.NetDollars = 2500;
    // Both trades count as won, so there is no loss to divide by; the card has to show the sign
    // for infinity in the gain colour.
    r.Stats.ProfitFactor = std::numeric_limits<double>::infinity();
    r.Stats.MeanTicksPerTrade = 1.5;
    // Stored as a positive amount but shown as a loss, with a minus and in the loss colour.
    r.Stats.MaxDrawdownDollars = 100;
    r.Stats.ByMonth = {{"2025-01", 2, 2, 2500, 1.5}, {"2025-02", 0, 0, 0, 0}};
    const auto at = [](int minute) { return sys_days(year{2025} / January / 15) + hours(9) + minutes(minute); };
    ReplayTrade later, earlier;
    later.EntryTime = at(30);
    later.Side = vc::core::brokers::Side::Sell;
    later.NetDollars = -10;
    earlier.EntryTime = at(5);
    earlier.Entry = 6000.25;
    earlier.NetDollars = 2510;
    // Put in with the later trade first, so the table has to sort by entry time. The earlier trade
    // sets neither side nor exit reason, and its row shows their defaults, Compra and Objetivo.
    r.Trades = {later, earlier};
    ReplayResultsView view;
    view.Show(r, ReplaySettings{});
    const auto cards = Cards(view);
    EXPECT_EQ(cards[1].Value, "100,0 %");
    EXPECT_EQ(cards[2].Value, "+2,500 $");
    EXPECT_EQ(cards[2].Colour, QColor(GainColour));
    EXPECT_EQ(cards[3].Value, "+1,50 ticks");
    EXPECT_EQ(cards[5].Value, "∞");
    EXPECT_EQ(cards[5].Colour, QColor(GainColour));
    EXPECT_EQ(cards[6].Value, "\u2212100 $");
    EXPECT_EQ(cards[6].Colour, QColor(LossColour));

    // The month without trades has no hit rate.
    const auto monthLabels = view.Tabs()->widget(0)->findChildren<QLabel*>();
    std::vector<QString> texts;
    for (const QLabel* l : monthLabels) texts.push_back(l->text());
    EXPECT_EQ(texts, (std::vector<QString>{"Periodo", "Operaciones", "Acierto", "Neto", "Ticks/op", "2025-01", "2",
                                           "100 %", "+2,500 $", "+1,50", "2025-02", "0", "–", "0 $", "0,00"}));

    // The trades in entry order, times in Madrid.
    EXPECT_EQ(view.Tabs()->tabText(3), "Operaciones (2)");
    const auto* list = view.Tabs()->widget(3)->findChild<QAbstractItemView*>();
    ASSERT_NE(list, nullptr);
    const auto* model = list->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), "2025-01-15 10:05:00");
    EXPECT_EQ(model->index(0, 1).data().toString(), "Compra");
    EXPECT_EQ(model->index(0, 2).data().toString(), "6000,25");
    EXPECT_EQ(model->index(0, 6).data().toString(), "Objetivo");
    EXPECT_EQ(model->index(1, 0).data().toString(), "2025-01-15 10:30:00");
    EXPECT_EQ(model->index(1, 1).data().toString(), "Venta");
    EXPECT_EQ(model->index(1, 7).data().toString(), "\u221210 $");
    EXPECT_EQ(model->index(1, 7).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(LossColour));
    // Only the money cell takes the loss colour; the time in the same row stays white.
    EXPECT_EQ(model->index(1, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
}

TEST(EquityCurveTest, ZeroLineAtTheBottomWhenNeverBelowZeroAndTheCurveInTheLastPointsColour) {
    const QImage rising = Paint(Equity({0, 40, 20, 100}));
    vc::test::KeepPicture(rising, "equity-rising.png");
    // The lowest row of the plot, 10 above the image's edge. With no value below zero, the zero
    // line lies there.
    const int zeroRow = EquityCurve::Height - 10;
    EXPECT_GT(vc::test::CountNear(rising, ZeroColour, 10, zeroRow, 390, zeroRow + 1, 4), 20);
    EXPECT_GT(vc::test::CountNear(rising, GainColour, 0, 0, 400, EquityCurve::Height, 40), 100);
    // The dip from 40 to 20 must not bring in the loss colour, since the last point, 100, decides
    // for the whole curve.
    EXPECT_EQ(vc::test::CountNear(rising, LossColour, 0, 0, 400, EquityCurve::Height, 40), 0);

    const QImage falling = Paint(Equity({10, -50}));
    EXPECT_GT(vc::test::CountNear(falling, LossColour, 0, 0, 400, EquityCurve::Height, 40), 100);
    EXPECT_EQ(vc::test::CountNear(falling, GainColour, 0, 0, 400, EquityCurve::Height, 40), 0);
    // Zero at 10 + 170 × 10 / 60 from the top.
    const int fallingZero = 10 + 170 * 10 / 60;
    EXPECT_GT(vc::test::CountNear(falling, ZeroColour, 100, fallingZero, 300, fallingZero + 1, 4), 10);

    // Equal values have no span to scale by, hence the range of 0 to 1. A last value of 0 still
    // counts as a gain.
    const QImage flat = Paint(Equity({0, 0, 0}));  // range 0 to 1: the curve lies on the zero line
    EXPECT_GT(vc::test::CountNear(flat, GainColour, 20, zeroRow - 1, 380, zeroRow + 2, 40), 300);
}

TEST(EquityCurveTest, ManyPointsPerPixelKeepEveryPeakAndDip) {
    std::vector<double> values(5000, 50);
    values[1234] = 100;  // one peak and one dip among thousands of points
    values[3777] = 0;
    const QImage image = Paint(Equity(values));
    // About 13 points share a pixel column. The peak lands in column 103 and the dip in column
    // 297, and the checks allow one column on either side.
    const int peakX = static_cast<int>(10 + 380.0 * 1234 / 4999), dipX = static_cast<int>(10 + 380.0 * 3777 / 4999);
    // The other points sit at 50, halfway down at row 95, so colour up here can only come from the
    // peak. Taking one point per column could miss it.
    EXPECT_GT(vc::test::CountNear(image, GainColour, peakX - 1, 10, peakX + 2, 14, 60), 0);
    EXPECT_GT(vc::test::CountNear(image, GainColour, dipX - 1, 176, dipX + 2, 182, 60), 0);
}

TEST(EquityCurveTest, FewerThanTwoPointsShowOnlyTheBackground) {
    const QImage one = Paint(Equity({100}));
    const QRgb background = qRgb(0x1c, 0x23, 0x31);
    // The tolerance is 0 and the count covers the whole plot, so a single pixel of curve or zero
    // line would fail the test.
    EXPECT_EQ(vc::test::CountNear(one, background, 10, 10, 390, 180, 0), 380 * 170);
}

}  // namespace replay_results_view_test
