// The option chain window on a published chain state: the grid's cells, shading, at-the-money
// border and hover (read on pixels of grabs), the legs a press on a cell adds or removes, the strategy
// bar (quantity boxes, inversion, put-spread line, masked amounts, send refusals) and the state file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "App/Chains/OptionChainGrid.h"
#include "App/Chains/OptionChainService.h"
#include "App/Chains/OptionChainWindow.h"
#include "App/Chains/OptionChainWindowState.h"
#include "App/Chains/OptionOrderDialog.h"
#include "App/Chains/PayoffChart.h"
#include "App/Connections/IbkrConnection.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Options/OptionOrderPlanner.h"
#include "Support/FileText.h"
#include "Support/Pictures.h"
#include "Support/Pixels.h"
#include "Support/TempFolder.h"
#include "Support/Saved.h"

namespace option_chain_window_test {

using namespace std::chrono_literals;
using vc::app::chains::ChainExpiry;
using vc::app::chains::OptionChainGrid;
using vc::app::chains::OptionChainService;
using vc::app::chains::OptionChainState;
using vc::app::chains::OptionChainWindow;
using vc::app::chains::OptionChainWindowState;
using vc::app::connections::IbkrConnection;
using vc::core::market::Instrument;
using vc::core::options::ChainQuoteView;
using vc::core::options::ChainRow;
using vc::core::options::OptionFamily;
using vc::core::options::OptionRight;
using vc::core::options::StrategyLeg;

namespace {

// Only the symbol varies; the rest is fixed, so favourites built here differ by symbol alone,
// which is how the tests tell them apart.
Instrument Underlying(const std::string& symbol) {
    Instrument i;
    i.Symbol = symbol;
    i.SecType = "STK";
    i.Exchange = "SMART";
    i.Currency = "USD";
    i.TickSize = 0.01;
    return i;
}

// SPY at 520.40 with the strikes 500 … 540 by 5; quotes two points over the intrinsic value
// (bid) and ten cents wider (ask); the 535 call has no ask.
OptionChainState Chain(bool withPrice = true) {
    OptionChainState s;
    s.Underlying = Underlying("SPY");
    std::vector<double> strikes;
    // Steps of 5 are exact in a double, so the loop does reach 540 (nine strikes) and the later
    // test for 535 can use ==.
    for (double k = 500; k <= 540; k += 5) strikes.push_back(k);
    // The multiplier goes in as the text "100" and comes out as the number 100 on the legs made
    // from this family.
    const OptionFamily family = OptionFamily::FromAnswer("SMART", "SPY", "100", {"20991117"}, strikes);
    s.Families = {family};
    s.Family = family;
    s.Expiry = ChainExpiry{{"20991117", std::chrono::year{2099} / 11 / 17, 30}, family, false};
    s.Expiries = {*s.Expiry};
    // Without a price both fields stay unset, and the grid then draws neither in-the-money shading
    // nor the gold border.
    if (withPrice) {
        s.UnderlyingPrice = 520.4;
        s.AtTheMoney = 520;
    }
    for (const double k : strikes) {
        ChainRow row;
        row.Strike = k;
        ChainQuoteView call, put;
        // The quotes are worked out from a round 520, not 520.4, so that expected amounts stay
        // simple: the 510 call is 520 - 510 + 2 = 12.00 bid and 12.10 ask. Far out of the money
        // the floor applies, so the 510 put is 0.50 bid and 0.60 ask.
        call.Bid = std::max(0.5, 520 - k + 2);
        call.Ask = *call.Bid + 0.1;
        call.Delta = 0.5;
        call.ImpliedVolatility = 0.185;
        call.OpenInterest = 12345;
        call.Volume = 250;
        put.Bid = std::max(0.5, k - 520 + 2);
        put.Ask = *put.Bid + 0.1;
        put.Delta = -0.5;
        if (k == 535) call.Ask.reset();
        row.Call = call;
        row.Put = put;
        s.Rows.push_back(row);
    }
    s.Message = "Cadena en directo";
    return s;
}

// Maps a strike to its grid row below the title rows: 510 gives row 2 + 10 / 5 = 4. It holds only
// for the strikes of Chain(), which start at 500 and go up by 5.
int RowOf(double strike) { return OptionChainGrid::TitleRows + static_cast<int>((strike - 500) / 5); }

QPoint CellCentre(const OptionChainGrid& grid, double strike, int column) {
    return grid.CellRect(RowOf(strike), column).center().toPoint();
}

// The colour just inside a cell's left edge, below its top (the band or the highlight).
QRgb CellBackground(const QImage& image, const OptionChainGrid& grid, int row, int column) {
    // Four pixels in from the corner keeps the sample off the cell's border, and the mask drops
    // the alpha byte so that the result compares with a plain 0xRRGGBB value. Cell coordinates are
    // used directly as image pixels, which needs a grab at a device pixel ratio of 1.
    const QRectF r = grid.CellRect(row, column);
    return image.pixel(static_cast<int>(r.left()) + 4, static_cast<int>(r.top()) + 4) & 0xFFFFFFu;
}

// Clicks the centre of a cell as a user would. The grid is fetched from the window on each call
// because a rebuild replaces the widget, so a pointer kept by the test can be out of date. The
// ASSERT leaves only this helper; the calling test goes on.
void Press(OptionChainWindow& window, double strike, int column) {
    OptionChainGrid* grid = window.Grid();
    ASSERT_NE(grid, nullptr);
    QTest::mouseClick(grid, Qt::LeftButton, {}, CellCentre(*grid, strike, column));
    QApplication::processEvents();
}

// Sends the move event straight to the grid, so the result does not depend on where the real
// pointer is or on the window having focus.
void Hover(OptionChainGrid& grid, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grid.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&grid, &move);
}

// Builds the key the window uses for a leg of Chain(), to find its quantity box. Quantity and
// price are not set here, and the same key still finds the box after a leg's quantity has changed.
std::string Key(OptionRight right, double strike) {
    StrategyLeg leg;
    leg.Underlying = "SPY";
    leg.Expiry = "20991117";
    leg.TradingClass = "SPY";
    leg.Right = right;
    leg.Strike = strike;
    return leg.Key();
}

// Looks for the part inside any one text of the strategy bar. A false result therefore means that
// no text contains it, which the negative checks rely on.
bool Shows(const OptionChainWindow& window, const QString& part) {
    for (const QString& text : window.StrategyTexts())
        if (text.contains(part)) return true;
    return false;
}

// The connection is never opened here, so there is no account and the chain states come from
// Rebuild(). The window refers to the service and its favourites callback captures this fixture,
// so the fixture must outlive the window: tests declare it first.
struct Fixture {
    vc::test::TempFolder folder;
    IbkrConnection connection{std::nullopt, IbkrConnection::Options{20ms, 1h, 2s}};
    OptionChainService service{connection};
    std::vector<Instrument> favorites{Underlying("SPY"), Underlying("QQQ")};

    std::unique_ptr<OptionChainWindow> Open(bool show = true) {
        auto window = std::make_unique<OptionChainWindow>(service, [this] { return favorites; }, folder.Path());
        if (show) window->show();
        // Rebuild comes after show because showing the window activates the service and puts its
        // idle text in the status line; the prepared chain then replaces that.
        window->Rebuild(Chain());
        return window;
    }
};

// Checks the grid in two ways: the texts through CellText, and the colours by reading pixels of a
// grabbed image. The same window is then rebuilt without a price and without rows.
TEST(OptionChainWindowTest, GridTextsShadingAndOneAtTheMoneyRow) {
    Fixture f;
    auto window = f.Open();
    OptionChainGrid* grid = window->Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->RowCount(), 2 + 9);
    // Column 6 holds the strikes and the two halves mirror each other around it: call column n
    // matches put column 12 - n, so the bids are at 4 and 8 and the deltas at 0 and 12.
    EXPECT_EQ(grid->CellText(0, 6), "SPY");
    EXPECT_EQ(grid->CellText(1, 4), "Bid");
    EXPECT_EQ(grid->CellText(1, 8), "Bid");
    EXPECT_EQ(grid->CellText(1, 12), "Δ");
    const int row = RowOf(505);
    // Numbers are shown with a decimal comma and a point for thousands. A volatility of 0.185
    // becomes a percentage, and the 505 call's bid is 520 - 505 + 2 = 17.
    EXPECT_EQ(grid->CellText(row, 0), "0,50");
    EXPECT_EQ(grid->CellText(row, 1), "18,5 %");
    EXPECT_EQ(grid->CellText(row, 2), "12.345");
    EXPECT_EQ(grid->CellText(row, 4), "17,00");
    EXPECT_EQ(grid->CellText(row, 6), "505");
    EXPECT_EQ(grid->CellText(row, 11), "–");  // the put's implied volatility is missing
    EXPECT_EQ(grid->CellText(RowOf(535), 5), "–");
    EXPECT_EQ(window->StatusLine()->text(), "SPY 520,40   Cadena en directo");

    // A fixed width and the full hinted height make all rows fit in the grab, so each cell
    // rectangle lies inside the image.
    grid->resize(900, grid->sizeHint().height());
    const QImage image = grid->grab().toImage();
    vc::test::KeepPicture(image, "option_chain_grid.png");
    int goldRows = 0;
    // Column 1 stands for the call half and column 11 for the put half. As 520 is below 520.4, the
    // at-the-money row has its call shaded and its put plain; each row has exactly one shaded
    // half.
    for (double k = 500; k <= 540; k += 5) {
        const int r = RowOf(k);
        // calls below the price and puts above it are in the money
        EXPECT_EQ(CellBackground(image, *grid, r, 1), k < 520.4 ? 0x1f3454u : 0x171f2bu) << k;
        EXPECT_EQ(CellBackground(image, *grid, r, 11), k > 520.4 ? 0x4a2d1bu : 0x241c18u) << k;
        const int top = static_cast<int>(grid->CellRect(r, 2).top());
        const int x = static_cast<int>(grid->CellRect(r, 2).center().x());
        // Only the top two pixels of the row are searched, at the middle of one cell. Gold there
        // means a border along the row's top edge, and the total must be one row.
        if (vc::test::CountNear(image, qRgb(0xe3, 0xb3, 0x41), x, top, x + 1, top + 2, 60) > 0) ++goldRows;
    }
    EXPECT_EQ(goldRows, 1);
    // The strip covers the whole width of the 520 row, and the gold found must exceed half that
    // width, so a mark on a single cell would not pass.
    EXPECT_GT(vc::test::CountNear(image, qRgb(0xe3, 0xb3, 0x41), 0, static_cast<int>(grid->CellRect(RowOf(520), 0).top()),
                                  grid->width(), static_cast<int>(grid->CellRect(RowOf(520), 0).top()) + 2, 60),
              grid->width() / 2);

    // without a price: no shading, no border
    window->Rebuild(Chain(false));
    grid = window->Grid();
    grid->resize(900, grid->sizeHint().height());
    const QImage plain = grid->grab().toImage();
    // The 500 call and the 540 put are the deepest in the money, so they would be shaded first if
    // a price were still in use.
    EXPECT_EQ(CellBackground(plain, *grid, RowOf(500), 1), 0x171f2bu);
    EXPECT_EQ(CellBackground(plain, *grid, RowOf(540), 11), 0x241c18u);
    EXPECT_EQ(vc::test::CountNear(plain, qRgb(0xe3, 0xb3, 0x41), 0, static_cast<int>(grid->CellRect(2, 0).top()), 40,
                                  plain.height(), 60),
              0);

    // no rows: no grid at all
    OptionChainState empty = Chain();
    empty.Rows.clear();
    window->Rebuild(empty);
    EXPECT_EQ(window->Grid(), nullptr);
}

TEST(OptionChainWindowTest, HoverSurvivesARebuildAndPressesBuyOrSell) {
    Fixture f;
    auto window = f.Open();
    OptionChainGrid* grid = window->Grid();
    grid->resize(900, grid->sizeHint().height());
    Hover(*grid, CellCentre(*grid, 510, 2));
    // The hover is recorded by strike and column and kept by the window, not by the grid widget.
    // That is what lets it outlive the grid.
    EXPECT_TRUE(window->HoverRecord().Matches(510, 2, true));
    window->Rebuild(Chain());
    ASSERT_NE(window->Grid(), grid);
    grid = window->Grid();
    grid->resize(900, grid->sizeHint().height());
    // The new grid has received no mouse event, so this highlight can only come from the window's
    // record.
    EXPECT_EQ(CellBackground(grid->grab().toImage(), *grid, RowOf(510), 2), 0x3a7bd5u);
    // Leaving clears the record. The highlight checked further down on the 510 bid then comes from
    // the selection and not from a leftover hover.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid, &leave);
    EXPECT_FALSE(window->HoverRecord().Active);

    // the bid sells at the bid; every other cell buys at the ask
    Press(*window, 510, 4);
    Press(*window, 515, 1);
    // 12 - 2 is the put column that mirrors call column 2. It is neither bid nor ask, so the press
    // buys the 520 put at its ask of 2.10.
    Press(*window, 520, 12 - 2);
    const auto& legs = window->Strategy().Legs();
    ASSERT_EQ(legs.size(), 3u);
    EXPECT_EQ(legs[0].Quantity, -1);
    EXPECT_EQ(legs[0].Price, 12.0);
    EXPECT_EQ(legs[1].Quantity, 1);
    EXPECT_EQ(legs[1].Right, OptionRight::Call);
    EXPECT_DOUBLE_EQ(*legs[1].Price, 7.1);
    EXPECT_EQ(legs[2].Right, OptionRight::Put);
    EXPECT_DOUBLE_EQ(*legs[2].Price, 2.1);
    EXPECT_EQ(legs[2].SecType, "OPT");
    EXPECT_EQ(legs[2].Multiplier, 100);

    // the sold call's bid cell is selected: highlight and gold border
    grid = window->Grid();
    grid->resize(900, grid->sizeHint().height());
    const QImage image = grid->grab().toImage();
    const QRectF bid = grid->CellRect(RowOf(510), 4);
    EXPECT_EQ(image.pixel(static_cast<int>(bid.center().x()), static_cast<int>(bid.top()) + 1) & 0xFFFFFFu, 0xffd700u);
    EXPECT_EQ(CellBackground(image, *grid, RowOf(510), 4), 0x3a7bd5u);
    // Only the sold side is marked: the ask cell beside the selected bid keeps its normal
    // background.
    EXPECT_NE(CellBackground(image, *grid, RowOf(510), 5), 0x3a7bd5u);

    // the same side again removes the leg; the other side nets against it
    Press(*window, 510, 4);
    EXPECT_EQ(window->Strategy().Legs().size(), 2u);
    Press(*window, 530, 5);
    Press(*window, 530, 0);  // Δ is a buying cell like the ask: the purchase goes
    // The second press on a buying cell removed the leg instead of raising it to two, so the last
    // leg is an earlier one.
    EXPECT_FALSE(window->Strategy().Legs().back().Strike == 530);
    Press(*window, 530, 5);
    EXPECT_EQ(window->Strategy().Legs().back().Strike, 530 + 0.0);
    // The box is looked up again for the key press, since a change of quantity may replace the
    // widgets of the legs panel.
    window->QuantityBox(Key(OptionRight::Call, 530))->setText("3");
    QTest::keyClick(window->QuantityBox(Key(OptionRight::Call, 530)), Qt::Key_Return);
    Press(*window, 530, 4);  // a sale nets against the three bought
    // With three bought, one sale leaves 3 - 1 = 2: a press counts for one contract, and the
    // opposite side reduces the leg instead of adding a second one. The leg is found by strike and
    // right, so its place in the list does not matter.
    const auto leg = std::find_if(window->Strategy().Legs().begin(), window->Strategy().Legs().end(),
                                  [](const StrategyLeg& l) { return l.Strike == 530 && l.Right == OptionRight::Call; });
    ASSERT_NE(leg, window->Strategy().Legs().end());
    EXPECT_EQ(leg->Quantity, 2);
}

TEST(OptionChainWindowTest, QuantityBoxesInversionAndPriceRefresh) {
    Fixture f;
    auto window = f.Open();
    Press(*window, 510, 5);
    const std::string key = Key(OptionRight::Call, 510);
    QLineEdit* box = window->QuantityBox(key);
    ASSERT_NE(box, nullptr);
    // Selecting the text first makes the typed digit replace the 1; otherwise it would be added to
    // it. The new quantity applies as it is typed, without Enter.
    box->selectAll();
    QTest::keyClicks(box, "3");
    QApplication::processEvents();
    EXPECT_EQ(window->Strategy().Legs()[0].Quantity, 3);
    box = window->QuantityBox(key);
    EXPECT_EQ(box->text(), "3");
    // The cursor stands after the typed digit, so a user can go on to a second digit even though
    // the first has already been applied.
    EXPECT_EQ(box->cursorPosition(), 1);

    // typing 0 changes nothing; leaving the box sets 1
    box->selectAll();
    QTest::keyClicks(box, "0");
    EXPECT_EQ(window->Strategy().Legs()[0].Quantity, 3);
    // The focus event is sent directly, so the check works even when the window system gives the
    // test window no focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
    QApplication::processEvents();
    EXPECT_EQ(window->Strategy().Legs()[0].Quantity, 1);

    // an empty box, or a sign alone, returns to the quantity; Enter applies too
    for (const char* text : {"", "-", "-5"}) {
        box = window->QuantityBox(key);
        box->setText(QString::fromLatin1(text));
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(window->QuantityBox(key)->text(), "1") << text;
    }
    EXPECT_EQ(window->Strategy().Legs()[0].Quantity, 1);
    box = window->QuantityBox(key);
    box->setText("2");
    // Key_Enter is the keypad key, which Qt reports separately from Key_Return; both must apply
    // the box.
    QTest::keyClick(box, Qt::Key_Enter);
    QApplication::processEvents();
    EXPECT_EQ(window->Strategy().Legs()[0].Quantity, 2);

    // "Invertir" sells 2; the next published state prices the sale at the bid
    QPushButton* invert = nullptr;
    for (QPushButton* b : window->LegsPanel()->findChildren<QPushButton*>())
        if (b->text() == "Invertir") invert = b;
    ASSERT_NE(invert, nullptr);
    invert->click();
    QApplication::processEvents();
    EXPECT_EQ(window->Strategy().Legs()[0].Quantity, -2);
    // Inverting changes the sign only. The leg keeps the ask it was bought at, 12.10, until a
    // rebuild reprices it from the new rows at the bid, 12.00.
    EXPECT_DOUBLE_EQ(*window->Strategy().Legs()[0].Price, 12.1);
    window->Rebuild(Chain());
    EXPECT_DOUBLE_EQ(*window->Strategy().Legs()[0].Price, 12.0);
    EXPECT_TRUE(Shows(*window, "Venta 2 × SPY 510 Call · 17/11/99 · SPY"));
    // 2 contracts × 12.00 × multiplier 100 = 2,400, shown as a credit because the leg is sold.
    EXPECT_TRUE(Shows(*window, "@ 12,00   =  2.400,00"));
    EXPECT_TRUE(Shows(*window, "Crédito neto  2.400,00"));
}

TEST(OptionChainWindowTest, FourLegsPutSpreadAndMaskedAmounts) {
    Fixture f;
    auto window = f.Open();
    window->resize(1100, 900);
    // a put credit spread: sell the 520 put at 2.00, buy the 510 put at 0.60
    Press(*window, 520, 12 - 4);
    Press(*window, 510, 12 - 5);
    EXPECT_TRUE(Shows(*window, "Put spread de crédito · límite neto 1,40 por acción (precio natural: vendes al bid, "
                               "compras al ask) · 1 contrato(s)"));
    EXPECT_TRUE(Shows(*window, "Crédito neto  140,00"));
    EXPECT_TRUE(Shows(*window, "−860,00"));  // the most it loses
    EXPECT_TRUE(Shows(*window, "518,6"));  // break-even

    // an iron condor: no put-spread line
    Press(*window, 525, 4);
    Press(*window, 530, 5);
    EXPECT_EQ(window->Strategy().Legs().size(), 4u);
    EXPECT_FALSE(Shows(*window, "Put spread"));
    // In Qt a child counts as visible only when its window is shown, so these checks need the
    // fixture to have shown the window.
    EXPECT_TRUE(window->Payoff()->isVisible());
    EXPECT_FALSE(window->Payoff()->Curve().empty());
    EXPECT_TRUE(window->SendButton()->isVisible());
    QApplication::processEvents();
    vc::test::KeepPicture(window->grab().toImage(), "option_chain_window.png");

    // The setting is static and so shared by the whole process. It must be turned off again below
    // or later tests would see masked amounts; the checks in between are EXPECTs, which do not
    // leave the test early.
    vc::core::common::AmountPrivacy::Set(true);
    QApplication::processEvents();
    EXPECT_TRUE(Shows(*window, "Crédito neto  ••••"));
    EXPECT_TRUE(Shows(*window, "−••••"));
    EXPECT_FALSE(Shows(*window, "490,00"));
    vc::core::common::AmountPrivacy::Set(false);
    QApplication::processEvents();
    EXPECT_TRUE(Shows(*window, "Crédito neto  ")) << "amounts back";
    EXPECT_FALSE(Shows(*window, "••••"));

    // "Vaciar" empties it and shows the hint
    for (QPushButton* b : window->LegsPanel()->findChildren<QPushButton*>())
        if (b->text().contains("Vaciar")) {
            b->click();
            // The loop stops after the click because emptying the strategy may delete buttons that
            // are still in this list.
            break;
        }
    QApplication::processEvents();
    EXPECT_TRUE(window->Strategy().Legs().empty());
    EXPECT_TRUE(Shows(*window, OptionChainWindow::HintText));
    EXPECT_FALSE(window->Payoff()->isVisible());
    EXPECT_FALSE(window->SendButton()->isVisible());
}

// Sending has two refusals, and neither opens the order dialog. The legs' prices are checked
// before the account: the first click meets both problems and reports the missing price.
TEST(OptionChainWindowTest, SendingRefusals) {
    Fixture f;
    auto window = f.Open();
    Press(*window, 535, 5);  // no ask: unpriced
    EXPECT_TRUE(Shows(*window, "sin precio"));
    EXPECT_TRUE(Shows(*window, "(hay patas sin precio)"));
    window->SendButton()->click();
    EXPECT_EQ(window->SendNote()->text().toStdString(), vc::core::options::OptionOrderPlanner::UnpricedMessage);
    EXPECT_EQ(window->findChild<vc::app::chains::OptionOrderDialog*>(), nullptr);

    // Pressing the same cell again removes a leg even when it has no price. The 530 call that
    // follows has an ask of 0.60, so the click gets as far as the account check.
    Press(*window, 535, 5);  // removed
    Press(*window, 530, 5);
    window->SendButton()->click();
    EXPECT_EQ(window->SendNote()->text(), OptionChainWindow::NoAccountText);
    EXPECT_EQ(window->findChild<vc::app::chains::OptionOrderDialog*>(), nullptr);
}

// The chooser bar at the window's own size and at its narrowest: every caption and control whole
// (at least as large as it asks to be), inside the window and clear of the others.
TEST(OptionChainWindowTest, TheChooserBarShowsEveryControlWhole) {
    Fixture f;
    auto window = f.Open();
    std::vector<QWidget*> controls{window->UnderlyingChooser(), window->ExpiryChooser(), window->StrikesChooser(),
                                   window->TopmostToggle()};
    for (const char* text : {"Subyacente", "Vencimiento", "Strikes por lado"})
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->text() == QString::fromUtf8(text)) controls.push_back(label);
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text().contains("Recentrar")) controls.push_back(button);
    // Four choosers and toggles, three captions and one button. The count makes the test fail if a
    // caption changes and its control would otherwise be skipped unnoticed.
    ASSERT_EQ(controls.size(), 8u);
    for (const QSize size : {QSize(OptionChainWindow::InitialWidth, OptionChainWindow::InitialHeight),
                             QSize(OptionChainWindow::MinimumWidth, OptionChainWindow::InitialHeight)}) {
        window->resize(size);
        QApplication::processEvents();
        // Qt holds a resize to the window's minimum size, so an equal size shows that the narrow
        // width is really reached and not widened by the layout.
        ASSERT_EQ(window->size(), size);
        std::vector<QRect> places;
        for (QWidget* control : controls) {
            // The controls may have different parents, so each position is converted to window
            // coordinates before being compared.
            const QRect place(control->mapTo(window.get(), QPoint(0, 0)), control->size());
            const std::string name = control->objectName().toStdString() + " " +
                                     (qobject_cast<QLabel*>(control) ? qobject_cast<QLabel*>(control)->text().toStdString()
                                                                     : control->metaObject()->className());
            EXPECT_TRUE(control->isVisible()) << name;
            EXPECT_GE(place.width(), control->sizeHint().width()) << name << " at " << size.width();
            EXPECT_GE(place.height(), control->minimumSizeHint().height()) << name << " at " << size.width();
            EXPECT_TRUE(window->rect().contains(place)) << name << " at " << size.width();
            // Each control is compared with those placed before it, which covers every pair once.
            for (std::size_t i = 0; i < places.size(); ++i)
                EXPECT_FALSE(place.intersects(places[i])) << name << " over control " << i << " at " << size.width();
            places.push_back(place);
        }
        vc::test::KeepPicture(window->grab().toImage(),
                              size.width() == OptionChainWindow::InitialWidth ? "option_chain_bar.png"
                                                                              : "option_chain_bar_narrow.png");
    }
}

TEST(OptionChainWindowTest, StateFileAndReopening) {
    const vc::test::TempFolder folder;
    const auto file = folder.Path() / "option_chain_window.json";
    OptionChainWindowState saved{10, 20, 900, 700, true, std::string("SPY"), 10};
    OptionChainWindowState::Write(file, saved);
    // The whole text is compared, so key names and their order are part of the format.
    EXPECT_EQ(vc::test::ReadSaved(file),
              R"({"X":10,"Y":20,"Width":900,"Height":700,"Topmost":true,"Underlying":"SPY","StrikesEachSide":10})");
    EXPECT_EQ(OptionChainWindowState::Read(file), saved);
    // With no underlying the key is still written, with the value null.
    saved.Underlying.reset();
    OptionChainWindowState::Write(file, saved);
    EXPECT_EQ(vc::test::ReadSaved(file),
              R"({"X":10,"Y":20,"Width":900,"Height":700,"Topmost":true,"Underlying":null,"StrikesEachSide":10})");
    vc::test::WriteAll(file, R"({"Width":100})");
    // Missing keys take defaults: zero, false or none, but 8 for the strikes on each side.
    EXPECT_EQ(OptionChainWindowState::Read(file), (OptionChainWindowState{0, 0, 100, 0, false, std::nullopt, 8}));
    // Broken JSON, a root that is not an object and a value of the wrong type each reject the
    // whole file; a wrong type does not fall back to that key's default.
    for (const char* bad : {"{", "[1]", R"({"Underlying":5})", "null"}) {
        vc::test::WriteAll(file, bad);
        EXPECT_EQ(OptionChainWindowState::Read(file), std::nullopt) << bad;
    }

    // reopening: a narrow width opens at the minimum, the strikes and the saved favourite come back
    vc::test::WriteAll(file, R"({"X":30,"Y":40,"Width":100,"Height":500,"Topmost":false,"Underlying":"QQQ","StrikesEachSide":15})");
    IbkrConnection connection(std::nullopt, IbkrConnection::Options{20ms, 1h, 2s});
    OptionChainService service(connection);
    std::vector<Instrument> favorites{Underlying("SPY"), Underlying("QQQ")};
    {
        // The callback captures the list by reference, so a later window sees the favourites as
        // they are then. Size and strikes are restored in the constructor, while showing the
        // window activates the service.
        OptionChainWindow window(service, [&] { return favorites; }, folder.Path());
        EXPECT_EQ(window.width(), OptionChainWindow::MinimumWidth);
        EXPECT_EQ(window.height(), 500);
        EXPECT_EQ(window.StrikesChooser()->currentText(), "15");
        EXPECT_EQ(service.StrikesEachSide(), 15);
        window.show();
        EXPECT_TRUE(service.Active());
        ASSERT_TRUE(service.Underlying().has_value());
        EXPECT_EQ(service.Underlying()->Symbol, "QQQ");
        EXPECT_EQ(window.UnderlyingChooser()->count(), 2);
        EXPECT_EQ(window.StatusLine()->text().toStdString(), OptionChainService::IdleText);
        // 20 differs from the 15 that was loaded, so finding 20 in the file afterwards proves that
        // it was written again.
        window.StrikesChooser()->setCurrentText("20");
        window.close();
        EXPECT_FALSE(service.Active());
    }
    const auto state = OptionChainWindowState::Read(file);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->Underlying, "QQQ");
    EXPECT_EQ(state->StrikesEachSide, 20);
    // The file held a width of 100; what is saved is the width the window really had.
    EXPECT_EQ(state->Width, OptionChainWindow::MinimumWidth);

    // a saved favourite that is gone: the first one
    favorites = {Underlying("IWM")};
    OptionChainService other(connection);
    OptionChainWindow window(other, [&] { return favorites; }, folder.Path());
    window.show();
    EXPECT_EQ(other.Underlying()->Symbol, "IWM");
    window.close();
}

}  // namespace

}  // namespace option_chain_window_test
