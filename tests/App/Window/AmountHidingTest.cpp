// The one amount-hiding switch: hiding amounts from one window's button masks every balance,
// result and trade sum in every window (the left panel's lists and each trading panel's result
// line), keeps their colours, and showing them again restores the figures.

#include <gtest/gtest.h>

#include <QMenu>

#include <chrono>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>

#include <boost/asio/io_context.hpp>

#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Window/HideAmountsButton.h"
#include "App/Panel/CellLabel.h"
#include "App/Panel/ColumnGrid.h"
#include "App/Panel/LeftPanel.h"
#include "App/Panel/LeftPanelEdge.h"
#include "App/Panel/PanelBox.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Brokers/Money.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Journal/TradeJournal.h"
#include "Support/PumpUiAndIo.h"
#include "Support/Pictures.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace amount_hiding_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::app::panel::CellLabel;
using vc::app::panel::ColumnGrid;
using vc::app::panel::LeftPanel;
using vc::app::panel::PanelBox;
using vc::core::common::AmountPrivacy;

// Decoded from UTF-8 once, so that it compares directly with the QString texts of labels and
// cells.
const QString Mask = QString::fromUtf8(AmountPrivacy::Mask);

// Finds the first cell of a column in the list's child at that layout index. A child that is not a
// PanelBox, such as a header, or a column without cells gives null. The box must hold a
// ColumnGrid, and the index must exist in the layout.
CellLabel* Cell(QWidget* list, int child, int column) {
    auto* box = qobject_cast<PanelBox*>(list->layout()->itemAt(child)->widget());
    if (!box) return nullptr;
    const auto cells = qobject_cast<ColumnGrid*>(box->Child())->CellsIn(column);
    return cells.empty() ? nullptr : qobject_cast<CellLabel*>(cells.front());
}

// Two windows on ES, the main one first, share one connection, one journal and one alert log, so a
// change made through one window can be checked in the other.
class AmountHidingTest : public ::testing::Test {
protected:
    AmountHidingTest() : connection_(std::nullopt, {hours(1), hours(1), seconds(2)}) {
        journal_ = std::make_shared<vc::core::journal::TradeJournal>(std::nullopt);
        for (bool main : {true, false}) {
            ChartWindow::Inputs inputs;
            inputs.Symbol = "ES";
            inputs.SimulationSeed = 7;
            inputs.IsMain = main;
            inputs.Ibkr = &connection_;
            inputs.Journal = journal_;
            inputs.Alerts = &alerts_;
            // The trading panels run their work on io_, so their sessions and orders advance only
            // while a test pumps it.
            inputs.TradingPanelSetup = [this](vc::app::trading::TradingPanelInputs& in) { in.Ui = io_.get_executor(); };
            windows_.push_back(std::make_unique<ChartWindow>(inputs));
            // windows_ owns the windows. If closing also deleted them, the unique_ptr would delete
            // them a second time.
            windows_.back()->setAttribute(Qt::WA_DeleteOnClose, false);
            windows_.back()->show();
        }
        Pump();
    }
    ~AmountHidingTest() override {
        // The switch is static and outlives the fixture, so it is put back here. Otherwise a test
        // that failed while amounts were hidden would leave them masked for the next one.
        AmountPrivacy::Set(false);
        // The windows are closed and then destroyed while the connection, journal, log and io_
        // they point to still exist.
        for (auto& window : windows_) window->CloseConfirmed();
        windows_.clear();
    }
    void Pump() { vc::test::PumpUiAndIo(io_); }
    template <class Condition>
    bool PumpUntil(Condition condition) {
        // Gives up after 20 seconds, so a condition that never comes true fails the test instead
        // of hanging it. The condition runs many times and must bear being repeated.
        const auto until = steady_clock::now() + seconds(20);
        while (!condition() && steady_clock::now() < until) {
            Pump();
            std::this_thread::sleep_for(milliseconds(10));
        }
        // Asked once more after the loop, so a condition met during the last pump still counts and
        // a timeout returns false.
        return condition();
    }

    // Members are built in this order and destroyed in reverse: the application theme comes before
    // any widget, and windows_ stays last because the windows hold pointers to the members above
    // it.
    const vc::test::ThemedApplication theme_;
    boost::asio::io_context io_;
    vc::app::connections::IbkrConnection connection_;
    vc::core::alerts::AlertLog alerts_;
    std::shared_ptr<vc::core::journal::TradeJournal> journal_;
    std::vector<std::unique_ptr<ChartWindow>> windows_;
};

TEST_F(AmountHidingTest, EveryAmountMasked) {
    ChartWindow& main = *windows_[0];
    ChartWindow& other = *windows_[1];
    ASSERT_NE(main.LeftPanel(), nullptr);
    EXPECT_EQ(other.LeftPanel(), nullptr) << "only the main window hosts the left panel";
    // A position open in each window's trading panel, and two closed trades since the panel opened.
    for (ChartWindow* window : {&main, &other}) {
        auto& model = window->MainTradingPanel()->Model();
        // The order needs a session to go to, and the chart engine must have published a first
        // snapshot.
        ASSERT_TRUE(PumpUntil([&] { return model.Session() && window->MainEngine().Latest(); }));
        model.SendMarket(vc::core::brokers::Side::Buy);
        // Waits for the result line as well as the position, because the line can fill later and
        // its "$" is what the masking checks compare against.
        ASSERT_TRUE(PumpUntil([&] {
            const auto latest = model.Session()->Latest();
            return latest && latest->PositionQuantity != 0 && !window->MainTradingPanel()->ResultLine()->text().isEmpty();
        }));
    }
    // Two closed trades of another instrument since the panel opened (the windows' own fills are ES).
    const double now = duration<double>(system_clock::now().time_since_epoch()).count() + 5;
    // Bought at 5000 and sold at 5002, the first trade gains 2 points at 5 dollars each, +$10.00.
    // The second loses 1 point, -$5.00, so the sum is +$5.00. The rising times set the order in
    // the list.
    journal_->RecordFill("NQ", "MNQ", 0.25, 5, false, true, 1, 5000, now, "a1", "Simulado");
    journal_->RecordFill("NQ", "MNQ", 0.25, 5, false, false, 1, 5002, now + 1, "a2", "Simulado");
    journal_->RecordFill("NQ", "MNQ", 0.25, 5, false, true, 1, 5000, now + 2, "b1", "Simulado");
    journal_->RecordFill("NQ", "MNQ", 0.25, 5, false, false, 1, 4999, now + 3, "b2", "Simulado");
    Pump();
    LeftPanel& panel = *main.LeftPanel();
    // Called directly so that the lists include the four fills before their rows are read.
    panel.Refresh();
    QWidget* accounts = panel.ListOf(LeftPanel::Accounts);
    QWidget* trades = panel.ListOf(LeftPanel::Trades);
    // The first item of the trades list is its header, and the sum is the third label in it. A
    // label added before it would shift this index.
    auto* sum = trades->layout()->itemAt(0)->widget()->findChildren<QLabel*>().at(2);
    ASSERT_EQ(sum->text(), "+$5.00");
    // Newest first: the loser, then the winner.
    const QColor loser = Cell(trades, 2, 5)->Colour();
    // Both colours are kept from before hiding, so the masked cells can be compared with what was
    // really shown.
    const QColor winner = Cell(trades, 3, 5)->Colour();
    EXPECT_EQ(winner, QColor("#3fb950"));
    EXPECT_EQ(loser, QColor("#f85149"));
    const QString resultShown = main.MainTradingPanel()->ResultLine()->text();
    // Without a "$" here, the later check that the masked line has none would prove nothing.
    ASSERT_TRUE(resultShown.contains("$"));

    other.HideAmounts()->click();  // from the window without the left panel
    EXPECT_TRUE(AmountPrivacy::Hidden());
    for (ChartWindow* window : {&main, &other}) {
        EXPECT_EQ(window->HideAmounts()->toolTip(), "Mostrar importes");
        EXPECT_EQ(window->HideAmounts()->Stroke(), QColor("#ffb74d"));
        const QString result = window->MainTradingPanel()->ResultLine()->text();
        // Only the end of the line has to be the mask, so words before the amount may stay, but no
        // "$" may remain anywhere.
        EXPECT_TRUE(result.endsWith(Mask) && !result.contains("$")) << result.toStdString() << " / " << resultShown.toStdString();
    }
    // Every amount column of the accounts list, the trades' results and their sum.
    for (int column : {3, 4}) EXPECT_EQ(Cell(accounts, 1, column)->Text(), Mask) << column;
    EXPECT_EQ(Cell(trades, 3, 5)->Text(), Mask);
    EXPECT_EQ(Cell(trades, 3, 5)->Colour(), winner) << "the colour still shows the sign";
    EXPECT_EQ(Cell(trades, 2, 5)->Colour(), loser);
    // Looked up again instead of reusing the earlier pointer, so the check does not depend on the
    // header's old label having survived the switch.
    sum = trades->layout()->itemAt(0)->widget()->findChildren<QLabel*>().at(2);
    EXPECT_EQ(sum->text(), Mask);
    // Green because the hidden sum is positive, +$5.00.
    EXPECT_EQ(sum->palette().color(QPalette::WindowText), QColor("#3fb950"));
    main.resize(1500, 800);
    // Lets the new size reach the layout before the window is grabbed.
    Pump();
    vc::test::KeepPicture(main.grab().toImage(), "amounts-hidden-main-window.png");

    // Clicked in the other window than before: the state is shared, so either button undoes what
    // the other did.
    main.HideAmounts()->click();
    EXPECT_FALSE(AmountPrivacy::Hidden());
    for (ChartWindow* window : {&main, &other}) {
        EXPECT_EQ(window->HideAmounts()->toolTip(), "Ocultar importes");
        EXPECT_TRUE(window->MainTradingPanel()->ResultLine()->text().contains("$"));
    }
    // The same figures as before hiding, so masking replaced only the text shown and not the
    // recorded results.
    EXPECT_EQ(Cell(trades, 3, 5)->Text(), "+$10.00");
    EXPECT_EQ(trades->layout()->itemAt(0)->widget()->findChildren<QLabel*>().at(2)->text(), "+$5.00");
}

TEST_F(AmountHidingTest, TheMainWindowsLeftPanelShowsHidesAndKeepsItsWidthWithinLimits) {
    ChartWindow& main = *windows_[0];
    ChartWindow& other = *windows_[1];
    // A secondary window has neither the panel nor its handle and tab, so code that uses them must
    // expect null.
    EXPECT_EQ(other.LeftPanelHandle(), nullptr);
    EXPECT_EQ(other.LeftPanelTab(), nullptr);
    EXPECT_FALSE(main.LeftPanel()->isHidden());
    EXPECT_EQ(main.LeftPanelTab()->text(), "‹");
    const auto viewTexts = [](ChartWindow& window) {
        // Emitted by hand, as opening the menu would do, so the texts are read in the state the
        // menu has when it is about to show.
        Q_EMIT window.ViewMenu()->aboutToShow();
        QStringList texts;
        for (QAction* a : window.ViewMenu()->actions()) texts << a->text();
        return texts;
    };
    // value(0) gives an empty text for an empty menu, so the check fails instead of reading past
    // the end. What follows the tab character is the shortcut, which Qt menus show in a column of
    // its own.
    EXPECT_EQ(viewTexts(main).value(0), QStringLiteral("Panel izquierdo   ✓\tZ"));
    EXPECT_FALSE(viewTexts(other).join("|").contains(QStringLiteral("Panel izquierdo")));
    main.ToggleLeftPanel();
    EXPECT_TRUE(main.LeftPanel()->isHidden());
    EXPECT_EQ(viewTexts(main).value(0), QStringLiteral("Panel izquierdo\tZ"));
    EXPECT_TRUE(main.LeftPanelHandle()->isHidden());
    EXPECT_EQ(main.LeftPanelTab()->text(), "›");
    EXPECT_EQ(main.LeftPanelTab()->toolTip(), "Mostrar el panel izquierdo (Z)");
    // The captured layout follows the toggle, so a hidden panel is also recorded as hidden.
    EXPECT_FALSE(main.CaptureLayout().LeftPanelVisible);
    main.ToggleLeftPanel();
    struct Case {
        int x;
        int width;
    };
    // The width is held between 300 and 1000: 10 is raised to 300, 5000 is lowered to 1000, and
    // 520 lies within the limits and stays.
    for (const Case& c : {Case{10, 300}, Case{5000, 1000}, Case{520, 520}}) {
        // The edge is given from the same origin as the panel's x, so adding that x makes c.x the
        // width asked for.
        main.DragLeftPanelEdge(c.x + main.LeftPanel()->x());
        EXPECT_EQ(main.LeftPanel()->maximumWidth(), c.width) << c.x;
    }
    // The captured width is that of the last drag, not of the limits reached before it.
    EXPECT_EQ(main.CaptureLayout().LeftPanelWidth, 520);
}

}  // namespace amount_hiding_test
