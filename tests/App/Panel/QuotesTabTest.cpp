// The watchlist table over the quotes service: rows from published snapshots, the day lines
// painted, and clicks and drags sent as mouse events.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include "App/Connections/IbkrConnection.h"
#include "App/Panel/DayChartWindow.h"
#include "App/Panel/IbkrConnectionView.h"
#include "App/Panel/QtUiDispatcher.h"
#include "App/Panel/QuotesTab.h"
#include "App/Panel/Sparkline.h"
#include "Core/Market/Instruments.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Quotes/QuotesSnapshot.h"
#include "Ibkr/QuotesService.h"
#include "Support/Pictures.h"
#include "Support/Pixels.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace quotes_tab_test {

using vc::app::panel::QuotesRow;
using vc::app::panel::QuotesTab;
using vc::app::panel::Sparkline;
using vc::core::quotes::Quote;
using vc::core::quotes::QuotesSnapshot;

// Reads the palette, so it sees the colour a label was given, not what a style sheet may paint
// over it. The painted pixels are checked separately.
QColor TextColourOf(const QLabel* label) { return label->palette().color(QPalette::WindowText); }
QColor Named(const char* text) { return QColor(QString::fromLatin1(text)); }

// In Qt a move carries no button of its own, while press and release name the one that changed.
// The buttons argument is the state after the event, so a release passes NoButton. The event goes
// straight to the target and is handled before the call returns, even when the position lies
// outside the widget.
void Mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses row `from` at x, moves to y (rows panel coordinates) and releases there.
void Drag(QuotesTab& tab, int from, double x, double y) {
    QuotesRow* row = tab.Row(from);
    const QPointF start(x, row->height() / 2.0);
    // The event is sent to the pressed row, so y is turned from panel into row coordinates. For a
    // row at y 30, a drop at panel y 100 becomes 70.
    const QPointF end(x, y - row->y());
    Mouse(row, QEvent::MouseButtonPress, start, Qt::LeftButton);
    Mouse(row, QEvent::MouseMove, end, Qt::LeftButton);
    Mouse(row, QEvent::MouseButtonRelease, end, Qt::NoButton);
}

std::vector<std::string> Symbols(const QuotesSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& i : s.Watchlist) out.push_back(i.Symbol);
    return out;
}

// Builds the whole chain from connection to table, with no connection made. Each member is handed
// to a later one, so the order of declaration is also the order they need: the tab goes first at
// the end, then the service, then what it refers to. The store lies in a new temporary folder, so
// each test begins with the default watchlist and not with the order an earlier test left.
class QuotesTabTest : public ::testing::Test {
protected:
    QuotesTabTest() {
        tab_.resize(460, 400);
        // A child widget counts as visible only when its window is shown, so the visibility checks
        // depend on this.
        tab_.show();
        QApplication::processEvents();
    }
    ~QuotesTabTest() override {
        // Open day charts are looked up by symbol without going through a tab, so one left open
        // would be found by the next test.
        for (const char* s : {"ES", "NQ", "GC", "CL", "MBT"})
            if (auto* w = vc::app::panel::DayChartWindow::OpenFor(s)) delete w;
    }
    void Settle() {
        // Several passes, so that work queued while one pass is handled is also done before the
        // checks.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    vc::test::TempFolder folder_;
    vc::core::quotes::FavoritesStore store_{folder_ / "favorites.json"};
    vc::app::connections::IbkrConnection ibkr_;
    vc::app::panel::IbkrConnectionView view_{ibkr_};
    vc::ibkr::QuotesService service_{view_, store_, std::make_unique<vc::app::panel::QtUiDispatcher>()};
    QuotesTab tab_{service_};
};

TEST_F(QuotesTabTest, WithoutAConnectionEveryRowShowsDashesAndTheHint) {
    // Five is the default watchlist of a new store: ES, NQ, GC, CL and MBT.
    ASSERT_EQ(tab_.RowCount(), 5);
    EXPECT_TRUE(tab_.Status()->isVisible());
    EXPECT_EQ(tab_.Status()->text().toStdString(), vc::ibkr::QuotesService::IdleText);
    for (int i = 0; i < tab_.RowCount(); ++i) {
        const QuotesRow* row = tab_.Row(i);
        EXPECT_EQ(row->PriceCell()->text().toStdString(), "—");
        EXPECT_EQ(row->ChangeCell()->text().toStdString(), "—");
        EXPECT_EQ(TextColourOf(row->ChangeCell()), Named(QuotesTab::FlatColour));
        // Without a snapshot that tells whether the market is open, the symbol keeps the default
        // text colour.
        EXPECT_EQ(TextColourOf(row->SymbolCell()), tab_.palette().color(QPalette::WindowText));
        EXPECT_TRUE(row->DayLine()->Prices().empty());
        EXPECT_EQ(row->Odd(), i % 2 == 1);
    }
    EXPECT_EQ(tab_.Row(0)->SymbolCell()->text().toStdString(), "ES");
}

TEST_F(QuotesTabTest, RowsTakeTheirColoursAndTextsFromTheSnapshot) {
    auto s = std::make_shared<QuotesSnapshot>();
    for (const char* symbol : {"ES", "NQ", "GC", "CL"}) s->Watchlist.push_back(vc::core::market::Instruments::Get(symbol));
    // The second number is the previous close. ES gives (5050 - 5000) / 5000 = +1.00 %, NQ gives
    // (17820 - 18000) / 18000 = -1.00 %, and GC has no change and so the flat colour. CL is listed
    // without a quote and must show dashes.
    s->Quotes["ES"] = Quote{5050, 5000};
    s->Quotes["NQ"] = Quote{17820, 18000};
    s->Quotes["GC"] = Quote{2000, 2000};
    s->Quotes["CL"] = std::nullopt;
    s->DayPrices["ES"] = {5000, 5020, 5050};
    // GC and CL are missing from both maps. That means unknown, not closed: their symbols keep the
    // default colour and their tooltips say nothing of the market.
    s->MarketOpen = {{"ES", true}, {"NQ", false}};
    s->SessionZones = {{"ES", "US/Central"}};
    // In the program's theme, whose style sheet must leave the row colours alone.
    vc::test::ThemedApplication theme;
    // A second tab, built under the theme and given the snapshot directly, so the service plays no
    // part in what it shows. The theme is declared first and therefore outlives it.
    QuotesTab tab(service_);
    tab.resize(460, 260);
    tab.show();
    tab.Show(s);
    QApplication::processEvents();

    struct Case {
        int Row;
        const char* Price;
        const char* Change;
        const char* ChangeColour;
        const char* SymbolColour;  // null: the default text colour
        const char* State;
    };
    for (const Case& c : {Case{0, "$5050.00", "+1.00 %", QuotesTab::UpColour, QuotesTab::OpenSymbol,
                               " (mercado abierto, horario US/Central): pulsa para verlo en el gráfico"},
                          Case{1, "$17820.00", "-1.00 %", QuotesTab::DownColour, QuotesTab::ClosedSymbol,
                               " (mercado cerrado): pulsa para verlo en el gráfico"},
                          Case{2, "$2000.0", "+0.00 %", QuotesTab::FlatColour, nullptr, ": pulsa para verlo en el gráfico"},
                          Case{3, "—", "—", QuotesTab::FlatColour, nullptr, ": pulsa para verlo en el gráfico"}}) {
        const QuotesRow* row = tab.Row(c.Row);
        EXPECT_EQ(row->PriceCell()->text().toStdString(), c.Price) << c.Row;
        EXPECT_EQ(row->ChangeCell()->text().toStdString(), c.Change) << c.Row;
        EXPECT_EQ(TextColourOf(row->ChangeCell()), Named(c.ChangeColour)) << c.Row;
        EXPECT_EQ(row->DayLine()->LineColour(), Named(c.ChangeColour)) << c.Row;
        EXPECT_EQ(TextColourOf(row->SymbolCell()),
                  c.SymbolColour ? Named(c.SymbolColour) : tab.palette().color(QPalette::WindowText))
            << c.Row;
        // Compares only the end of the tooltip; what comes before the market state is not checked
        // here.
        EXPECT_TRUE(row->SymbolCell()->toolTip().endsWith(QString::fromUtf8(c.State))) << c.Row;
        EXPECT_EQ(row->toolTip().toStdString(), QuotesTab::RowHint);
    }
    EXPECT_EQ(tab.Row(0)->DayLine()->PreviousClose(), 5000.0);
    EXPECT_FALSE(tab.Row(3)->DayLine()->PreviousClose());
    EXPECT_FALSE(tab.Status()->isVisible());
    const QImage shot = tab.grab().toImage();
    vc::test::KeepPicture(shot, "quotes-tab.png");
    // What is painted, not only what is asked for: the change texts in their colours.
    for (const auto& [row, colour] : {std::pair{0, QuotesTab::UpColour}, std::pair{1, QuotesTab::DownColour}}) {
        const QLabel* cell = tab.Row(row)->ChangeCell();
        // The cell's own origin is mapped into the tab, because the picture is of the whole tab.
        const QRect r(cell->mapTo(&tab, QPoint(0, 0)), cell->size());
        EXPECT_GT(vc::test::CountNear(shot, Named(colour).rgb(), r.left(), r.top(), r.right(), r.bottom(), 40), 5) << row;
    }

    // A snapshot with a status and an empty watchlist removes the rows of the previous one. The
    // header stays, and asking for a row that no longer exists gives null.
    tab.Show(std::make_shared<QuotesSnapshot>(QuotesSnapshot{.Status = "Cotizaciones detenidas: x"}));
    EXPECT_EQ(tab.RowCount(), 0);
    EXPECT_FALSE(tab.Row(0));
    EXPECT_TRUE(tab.Status()->isVisible());
    EXPECT_TRUE(tab.Header()->isVisible());
}

TEST(SparklineTest, OnePriceDrawsNothingEqualPricesAFlatMidLineAndACloseADashedLine) {
    struct Case {
        std::vector<double> Prices;
        bool HasClose;
        double Close;
        bool Line;
        int FlatRow;  // the row holding the whole line, or -1
        bool CloseLine;
    };
    const QColor green = Named(QuotesTab::UpColour);
    // A single price draws nothing, not even its close. Equal prices have no range to scale by, so
    // they lie on the middle row, 11, and a close equal to them adds no dashes. In the last case
    // the close of 4994 is under the lowest price, 4998, so the dashed line has a height of its
    // own.
    for (const Case& c : {Case{{5000}, true, 4990, false, -1, false}, Case{{}, false, 0, false, -1, false},
                          Case{{5000, 5000, 5000}, false, 0, true, 11, false},
                          Case{{5000, 5000}, true, 5000, true, 11, false},
                          Case{{5000, 5010, 5005, 5012, 4998, 5001}, true, 4994, true, -1, true}}) {
        Sparkline line(c.Prices, green, c.HasClose, c.Close);
        QImage image(Sparkline::Width, Sparkline::Height, QImage::Format_ARGB32);
        image.fill(Qt::black);
        // DrawChildren without DrawWindowBackground leaves the black fill in place; a painted
        // window background could be counted as part of a line.
        line.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int lit = vc::test::CountNear(image, green.rgb(), 0, 0, image.width(), image.height(), 60);
        EXPECT_EQ(lit > 0, c.Line) << c.Prices.size();
        if (c.FlatRow >= 0) {
            // The first check wants the band around the flat row well filled, the second that it
            // holds all the green there is, so no part of the line strays from it.
            EXPECT_GT(vc::test::CountNear(image, green.rgb(), 0, c.FlatRow - 1, image.width(), c.FlatRow + 1, 60), 50);
            EXPECT_EQ(lit, vc::test::CountNear(image, green.rgb(), 0, c.FlatRow - 1, image.width(), c.FlatRow + 1, 60));
        }
        // The dashed close: grey pixels, none of the line's green.
        int grey = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                // Red above 15 leaves out the black background, and channels close to each other
                // leave out the green. A pixel of (100, 105, 120) counts, with differences of 5
                // and 15.
                if (p.red() > 15 && std::abs(p.red() - p.green()) < 12 && std::abs(p.green() - p.blue()) < 20) ++grey;
            }
        EXPECT_EQ(grey > 0, c.CloseLine) << c.Prices.size();
        if (c.CloseLine) vc::test::KeepPicture(image.scaled(image.size() * 8), "sparkline-x8.png");
    }
}

TEST_F(QuotesTabTest, AClickOnTheDayLineOpensTheDayChartAndElsewhereAsksForTheSymbol) {
    QSignalSpy requested(&tab_, &QuotesTab::SymbolRequested);
    QuotesRow* row = tab_.Row(1);
    // The span includes both ends: left and right open the day chart, while one pixel outside
    // either end asks for the symbol.
    const auto [left, right] = row->DayLineSpan();
    struct Case {
        double X, Dy;
        bool DayChart;
    };
    // Dy is how far the pointer moves between press and release. Moves of 5 and 5.5 pixels must
    // still count as clicks, so that an unsteady hand does not start a drag.
    for (const Case& c : {Case{left, 0, true}, Case{right, 5, true}, Case{left - 1, 0, false}, Case{right + 1, 0, false},
                          Case{20, 5.5, false}}) {
        const QPointF at(c.X, 10);
        Mouse(row, QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(row, QEvent::MouseMove, at + QPointF(0, c.Dy), Qt::LeftButton);
        Mouse(row, QEvent::MouseButtonRelease, at + QPointF(0, c.Dy), Qt::NoButton);
        const bool opened = vc::app::panel::DayChartWindow::OpenFor("NQ") != nullptr;
        EXPECT_EQ(opened, c.DayChart) << c.X;
        if (!c.DayChart) {
            ASSERT_FALSE(requested.isEmpty()) << c.X;
            // Takes the signal out of the spy. The check after the loop then proves that a click
            // outside the line sent exactly one signal and a click on it sent none.
            EXPECT_EQ(requested.takeFirst().at(0).toString(), QStringLiteral("NQ"));
        }
        // Closed before the next case, which would otherwise find this window and take it for its
        // own.
        if (auto* w = vc::app::panel::DayChartWindow::OpenFor("NQ")) delete w;
    }
    EXPECT_TRUE(requested.isEmpty());
    // The order is unchanged, so none of the small moves was taken for a drag.
    EXPECT_EQ(Symbols(*service_.Published()), (std::vector<std::string>{"ES", "NQ", "GC", "CL", "MBT"}));
}

TEST_F(QuotesTabTest, DraggingMarksTheDropTargetAndMovesTheEntry) {
    QuotesRow* first = tab_.Row(0);
    QuotesRow* third = tab_.Row(2);
    const double x = 20;
    Mouse(first, QEvent::MouseButtonPress, {x, 5}, Qt::LeftButton);
    // The middle of the third row, expressed in the coordinates of the first, since the pressed
    // row receives the move.
    const QPointF overThird(x, third->y() + third->height() / 2.0 - first->y());
    Mouse(first, QEvent::MouseMove, overThird, Qt::LeftButton);
    // Going down, the entry lands after the target, so the target's lower edge is marked and the
    // row passed on the way is not.
    EXPECT_EQ(third->Border(), QuotesRow::Edge::DropBelow);
    EXPECT_EQ(tab_.Row(1)->Border(), QuotesRow::Edge::Normal);
    EXPECT_NE(first->graphicsEffect(), nullptr);
    Mouse(first, QEvent::MouseButtonRelease, overThird, Qt::NoButton);
    Settle();
    // ES goes from index 0 to 2, while NQ and GC each move up one place. The mark and the effect
    // on the dragged row must be gone as well.
    EXPECT_EQ(Symbols(*service_.Published()), (std::vector<std::string>{"NQ", "GC", "ES", "CL", "MBT"}));
    EXPECT_EQ(tab_.Row(2)->SymbolCell()->text(), QStringLiteral("ES"));
    EXPECT_EQ(tab_.Row(2)->Border(), QuotesRow::Edge::Normal);
    EXPECT_EQ(first->graphicsEffect(), nullptr);

    // Upwards: the target's top edge is marked.
    QuotesRow* last = tab_.Row(4);
    Mouse(last, QEvent::MouseButtonPress, {x, 5}, Qt::LeftButton);
    // Three pixels below the top of row 3, so the pointer is only just inside the target.
    Mouse(last, QEvent::MouseMove, {x, tab_.Row(3)->y() + 3.0 - last->y()}, Qt::LeftButton);
    EXPECT_EQ(tab_.Row(3)->Border(), QuotesRow::Edge::DropAbove);
    Mouse(last, QEvent::MouseButtonRelease, {x, tab_.Row(3)->y() + 3.0 - last->y()}, Qt::NoButton);
    Settle();
    EXPECT_EQ(Symbols(*service_.Published()), (std::vector<std::string>{"NQ", "GC", "ES", "MBT", "CL"}));

    // Onto itself: nothing moves and the row looks as before; below the last row: the last row.
    ASSERT_GE(tab_.Row(1)->height(), 24);
    Drag(tab_, 1, x, tab_.Row(1)->y() + tab_.Row(1)->height() - 3.0);
    Settle();
    EXPECT_EQ(Symbols(*service_.Published()), (std::vector<std::string>{"NQ", "GC", "ES", "MBT", "CL"}));
    EXPECT_EQ(tab_.Row(1)->graphicsEffect(), nullptr);
    EXPECT_EQ(tab_.Row(2)->Border(), QuotesRow::Edge::Normal);
    // A drop 200 pixels below the panel counts as one on the last row, so NQ goes from first to
    // last and the others move up.
    Drag(tab_, 0, x, tab_.RowsPanel()->height() + 200.0);
    Settle();
    EXPECT_EQ(Symbols(*service_.Published()), (std::vector<std::string>{"GC", "ES", "MBT", "CL", "NQ"}));
}

}  // namespace quotes_tab_test
