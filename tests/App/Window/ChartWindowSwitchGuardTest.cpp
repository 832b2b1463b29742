// A switch of the window's traded contract or of where it trades while a simulated position and
// its exits are open: the cross-trading chip, the symbol box and the destination box ask first;
// cancelling leaves the session as it was, confirming closes the position at market (a trade in the
// journal) and cancels its orders before the new session opens.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <boost/asio/io_context.hpp>

#include "App/Chart/IndicatorLegend.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Trading/TradingPanel.h"
#include "App/Window/ChartWindow.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Panel/PanelHooks.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FakeTws/FakeTwsOrderDesk.h"
#include "Support/Pictures.h"
#include "Support/ProbingIbkrOptions.h"
#include "Support/PumpUiAndIo.h"
#include "Support/RunAwaitable.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"
#include "Support/AgreeingPanelHooks.h"

namespace chart_window_switch_guard_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::app::ConfirmDialog;
using vc::app::connections::IbkrConnection;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;

// Each test gets one window on ES with a journal in a temporary folder. The panel's work is posted
// to io_, which runs when a test pumps it, so a click or a selection has to be followed by a wait
// before its outcome is read. The tests share one path: open a bracketed long, keep its session,
// switch and cancel, check that nothing moved, then switch again and confirm.
class ChartWindowSwitchGuardTest : public ::testing::Test {
protected:
    ChartWindowSwitchGuardTest() : connection_(std::nullopt, {hours(1), hours(1), seconds(2)}) {
        journal_ = std::make_shared<vc::core::journal::TradeJournal>(folder_.Path() / "trades.json");
        ChartWindow::Inputs inputs;
        inputs.Symbol = "ES";
        inputs.DataFolder = folder_.Path();
        inputs.Ibkr = &connection_;
        inputs.Journal = journal_;
        inputs.TradingPanelSetup = [this](vc::app::trading::TradingPanelInputs& in) { in.Ui = io_.get_executor(); };
        window_ = std::make_unique<ChartWindow>(inputs);
        // window_ owns the window. If Qt also deleted it on close, the reset in the destructor
        // would delete it a second time.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->resize(1280, 800);
        window_->show();
        Pump();
    }
    ~ChartWindowSwitchGuardTest() override {
        // An assertion that fails halfway leaves its test with the question still open; it is
        // cancelled here so that the window closes without a pending switch.
        if (ConfirmDialog* open = Question()) open->CancelButton()->click();
        window_->CloseConfirmed();
        window_.reset();
    }
    void Pump() { vc::test::PumpUiAndIo(io_); }
    template <class Condition>
    bool PumpUntil(Condition condition) {
        return vc::test::PumpUiAndIoUntil(io_, condition);
    }
    vc::core::panel::TradingPanelModel& Main() const { return window_->MainTradingPanel()->Model(); }
    // Null both without a session and while a new session has published nothing yet, so callers
    // test the pointer before they read a position or orders.
    vc::core::brokers::TradingSnapshotPtr Latest() const {
        const auto& session = Main().Session();
        return session ? session->Latest() : nullptr;
    }
    // Empty without a session, so a wait for "MES" or "ES" simply goes on while one session is
    // being replaced by the next.
    std::string Traded() const {
        const auto& session = Main().Session();
        return session ? session->TradeInstrument().Symbol : std::string();
    }
    // An answered dialog may still be a child of the window, so one that is not visible counts as
    // no question.
    ConfirmDialog* Question() const {
        ConfirmDialog* dialog = window_->findChild<ConfirmDialog*>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    ConfirmDialog* WaitForQuestion() {
        // The result of the wait is dropped on purpose: if time runs out, Question() gives null
        // and the caller's assertion reports it.
        PumpUntil([&] { return Question() != nullptr; });
        return Question();
    }
    // Call it only while a question is open: the dialog is used without a null check. A missing
    // label gives an empty text, which then fails the comparison.
    std::string QuestionText() const {
        const QLabel* label = Question()->findChild<QLabel*>(QStringLiteral("confirmMessage"));
        return label ? label->text().toStdString() : std::string();
    }
    // A bracketed buy at market of one contract on the main panel, until it has filled and its stop
    // and target work.
    bool OpenBracketedLong() {
        auto& model = Main();
        // The order needs an armed session that is not busy sending and a chart with both bid and
        // ask. A session that has published nothing yet counts as flat.
        if (!PumpUntil([&] {
                const auto chart = window_->MainEngine().Latest();
                return model.Session() && model.Session()->Armed() && !model.Busy() && chart && chart->Bid &&
                       chart->Ask && (!Latest() || Latest()->PositionQuantity == 0);
            }))
            return false;
        // The present inputs are copied, changed and set back, so the fields not named here keep
        // their values.
        vc::core::panel::PanelInputs in = model.Inputs();
        in.Bracket = true;
        // With a tick of 0.25, a fill at 5000 puts the stop 10 points away at 4990 and the target
        // 20 points away at 5020. An exit reached during a test would change the position and the
        // order count checked later.
        in.StopTicks = 40;
        in.TargetTicks = 80;
        model.SetInputs(in);
        model.SendMarket(Side::Buy);
        // Two orders mean that the entry has gone and both exits work; false is returned if that
        // does not happen in time.
        return PumpUntil([&] { return Latest() && Latest()->PositionQuantity == 1 && Latest()->Orders->size() == 2; });
    }
    // The stop and target of the open long, and the long itself, as before the switch.
    void ExpectUntouched(const std::shared_ptr<vc::core::brokers::ITradingSession>& session, const std::string& traded) {
        // Whatever the cancelled switch may have posted has to run first, or a session about to be
        // closed would still look untouched.
        Pump();
        // Compares the session objects, so a session reopened on the same contract would fail too.
        EXPECT_EQ(Main().Session(), session);
        EXPECT_EQ(Traded(), traded);
        ASSERT_TRUE(Latest());
        EXPECT_EQ(Latest()->PositionQuantity, 1);
        EXPECT_EQ(Latest()->Orders->size(), 2u);
        // The opening fill alone makes no trade; an entry here would mean that the long had been
        // closed.
        EXPECT_TRUE(journal_->Trades().empty());
    }
    // Confirmed: the long was closed at market into the journal, and the new session is flat.
    void ExpectClosedInto(const std::string& symbol, const std::string& traded, const std::string& now) {
        // Both halves are awaited together: the trade in the journal and the session on the new
        // contract.
        ASSERT_TRUE(PumpUntil([&] { return Traded() == now && journal_->Trades().size() == 1; }))
            << Traded() << " " << journal_->Trades().size();
        const auto trade = journal_->Trades().front();
        // The trade keeps the chart's symbol and the contract actually traded apart, for example
        // ES and MES, both from before the switch.
        EXPECT_EQ(trade.Symbol, symbol);
        EXPECT_EQ(trade.TradedSymbol, traded);
        EXPECT_TRUE(trade.IsBuy);
        EXPECT_EQ(trade.Quantity, 1);
        // The new session may not have published yet, so a null snapshot passes as flat.
        EXPECT_TRUE(!Latest() || (Latest()->PositionQuantity == 0 && Latest()->Orders->empty()));
    }

    // Members are destroyed in reverse order, so the folder, the io context, the connection and
    // the journal outlive the window that uses them.
    vc::test::TempFolder folder_;
    boost::asio::io_context io_;
    IbkrConnection connection_;
    std::shared_ptr<vc::core::journal::TradeJournal> journal_;
    std::unique_ptr<ChartWindow> window_;
};

TEST_F(ChartWindowSwitchGuardTest, TheCrossTradingChipAsksBeforeItEndsASimulatedPosition) {
    const vc::test::ThemedApplication theme;
    ASSERT_TRUE(PumpUntil([&] { return Traded() == "MES"; }));
    ASSERT_TRUE(OpenBracketedLong());
    // A copy of the shared pointer, not a reference: it keeps the old session alive, so a later
    // session cannot turn up at the same address and pass as this one.
    const auto session = Main().Session();
    QPushButton* chip = window_->AllLegends()[0]->CrossTradingButton();

    chip->click();
    ConfirmDialog* question = WaitForQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), "Posición abierta");
    EXPECT_EQ(question->ActionButton()->text(), "Cambiar de todos modos");
    const std::string text = QuestionText();
    // The compared text stops at "@ " because the fill price depends on the simulated market.
    EXPECT_TRUE(text.starts_with("Esta ventana pasará a operar ES y deja en SIMULADO · MES:\n  · Posición: +1 @ "))
        << text;
    // The exits of a long are sells: the stop as a stop order, the target as a limit order.
    EXPECT_NE(text.find("\n  · Sell stop 1 @ "), std::string::npos) << text;
    EXPECT_NE(text.find("\n  · Sell limit 1 @ "), std::string::npos) << text;
    EXPECT_NE(text.find("la posición se cierra a mercado"), std::string::npos) << text;
    vc::test::KeepPicture(question->grab().toImage(), "switch-question-cross-trading.png");
    question->CancelButton()->click();
    ExpectUntouched(session, "MES");
    EXPECT_TRUE(window_->Preferences().CrossTrading);

    // Having cancelled once must not silence the question: the same click asks again.
    chip->click();
    ASSERT_NE(WaitForQuestion(), nullptr);
    Question()->ActionButton()->click();
    // With cross trading off ES trades as itself, so the closed trade says MES while the new
    // session says ES.
    ExpectClosedInto("ES", "MES", "ES");
    EXPECT_FALSE(window_->Preferences().CrossTrading);
}

TEST_F(ChartWindowSwitchGuardTest, TheSymbolBoxAsksBeforeItEndsASimulatedPosition) {
    ASSERT_TRUE(PumpUntil([&] { return Traded() == "MES"; }));
    ASSERT_TRUE(OpenBracketedLong());
    const auto session = Main().Session();
    QComboBox* box = window_->SymbolBox();
    // Looked up by the item's data, the bare symbol; findData gives -1 if NQ is not in the box.
    const int nq = box->findData(QStringLiteral("NQ"));
    ASSERT_GE(nq, 0);

    box->setCurrentIndex(nq);
    ASSERT_NE(WaitForQuestion(), nullptr);
    // Cross trading is still on, so choosing NQ means trading MNQ, and the question names that
    // contract.
    EXPECT_TRUE(QuestionText().starts_with("Esta ventana pasará a operar MNQ y deja en SIMULADO · MES:"))
        << QuestionText();
    Question()->CancelButton()->click();
    ExpectUntouched(session, "MES");
    EXPECT_EQ(window_->Instrument().Symbol, "ES");
    // The selection had already moved to NQ when the question appeared, so cancelling has to put
    // the box back as well.
    EXPECT_EQ(box->currentData().toString(), QStringLiteral("ES"));

    box->setCurrentIndex(box->findData(QStringLiteral("NQ")));
    ASSERT_NE(WaitForQuestion(), nullptr);
    Question()->ActionButton()->click();
    // The trade is filed under ES although the window already shows NQ by then.
    ExpectClosedInto("ES", "MES", "MNQ");
    EXPECT_EQ(window_->Instrument().Symbol, "NQ");
}

TEST_F(ChartWindowSwitchGuardTest, TheDestinationBoxAsksBeforeItEndsASimulatedPosition) {
    ASSERT_TRUE(PumpUntil([&] { return Traded() == "MES"; }));
    ASSERT_TRUE(OpenBracketedLong());
    const auto session = Main().Session();
    QComboBox* box = window_->MainTradingPanel()->Selector();

    box->setCurrentIndex(box->findText(QStringLiteral("IBKR")));
    ASSERT_NE(WaitForQuestion(), nullptr);
    // The contract stays MES and only the destination differs, so the question also names where it
    // will trade.
    EXPECT_TRUE(QuestionText().starts_with("Esta ventana pasará a operar MES en IBKR y deja en SIMULADO · MES:"))
        << QuestionText();
    Question()->CancelButton()->click();
    ExpectUntouched(session, "MES");
    EXPECT_EQ(box->currentText(), QStringLiteral("Simulado"));
    // Cancelling must also leave the panel following the chart's source; the confirmed choice
    // below ends that.
    EXPECT_TRUE(Main().FollowsChartSource());

    box->setCurrentIndex(box->findText(QStringLiteral("IBKR")));
    ASSERT_NE(WaitForQuestion(), nullptr);
    Question()->ActionButton()->click();
    // The fixture never connects to a gateway, so the new destination has no session; the wait is
    // for a null session instead of a traded symbol.
    ASSERT_TRUE(PumpUntil([&] { return journal_->Trades().size() == 1 && !Main().Session(); }))
        << journal_->Trades().size();
    EXPECT_EQ(journal_->Trades().front().TradedSymbol, "MES");
    EXPECT_EQ(Main().Destination(), vc::core::panel::DestinationKind::Ibkr);
    EXPECT_FALSE(Main().FollowsChartSource());
    EXPECT_EQ(box->currentText(), QStringLiteral("IBKR"));
}

// With nothing open the switch asks nothing; one that keeps the traded contract (ES to MES while
// ES trades as MES) keeps the session without a question.
TEST_F(ChartWindowSwitchGuardTest, ASwitchThatEndsNothingHeldAsksNothing) {
    ASSERT_TRUE(PumpUntil([&] { return Traded() == "MES"; }));
    window_->ToggleCrossTrading();
    // Gives a question the chance to appear before its absence is checked.
    Pump();
    EXPECT_EQ(Question(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Traded() == "ES"; }));
    window_->ToggleCrossTrading();
    ASSERT_TRUE(PumpUntil([&] { return Traded() == "MES"; }));

    ASSERT_TRUE(OpenBracketedLong());
    const auto session = Main().Session();
    // Cross trading is on again, so ES was trading as MES; a chart of MES trades MES too, and the
    // session can stay.
    window_->ChangeInstrument("MES");
    Pump();
    EXPECT_EQ(Question(), nullptr);
    EXPECT_EQ(window_->Instrument().Symbol, "MES");
    // The simulated MES chart quotes its own prices, which may reach the exits: only the session
    // is looked at.
    EXPECT_EQ(Main().Session(), session);
}

// An Interactive Brokers session with a working order: the question says the order stays at the
// broker and this window no longer follows it; cancelled, the session stays; confirmed, the window
// trades the other contract and the order is left working at the gateway.
TEST(ChartWindowBrokerSwitchGuardTest, ABrokerSessionsOrdersStayAtTheBrokerAndTheWindowSaysSo) {
    vc::test::FakeTwsGateway fake;
    vc::test::FakeContractDetails mes;
    mes.Contract = {711, "MES", "FUT", "21000618", 0, "", "5", "CME", "", "USD", "MESM0", "MES"};
    vc::test::FakeContractDetails es;
    es.Contract = {712, "ES", "FUT", "21000618", 0, "", "50", "CME", "", "USD", "ESM0", "ES"};
    // Both contracts are known to the gateway, since the confirmed switch has to resolve ES after
    // MES.
    fake.SetContractDetails({mes, es});
    vc::test::FakeTwsOrderDesk desk(fake, mes.Contract);
    IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})),
              std::nullopt);
    boost::asio::io_context io;
    const auto until = [&io](auto condition) { return vc::test::PumpUiAndIoUntil(io, condition); };
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.TradingPanelSetup = [&io](vc::app::trading::TradingPanelInputs& in) {
        in.Ui = io.get_executor();
        in.Hooks = vc::test::AgreeingPanelHooks();
    };
    ChartWindow window(inputs);
    // The window lives on the stack, so Qt must not delete it on close.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    auto& model = window.MainTradingPanel()->Model();
    // The entry is found by kind, and copy groups are passed over, so the test does not depend on
    // the order of the list.
    for (int i = 0; i < static_cast<int>(model.Choices().size()); ++i)
        if (model.Choices()[i].Kind == vc::core::panel::DestinationKind::Ibkr && !model.Choices()[i].Group)
            model.ChooseDestination(i);
    ASSERT_TRUE(until([&] { return model.Session() && !model.Session()->IsSimulated(); })) << model.View().Message;
    model.ToggleArmed(true);
    ASSERT_TRUE(until([&] {
        return model.Session()->Armed() && !model.Busy() && window.MainEngine().Latest() &&
               window.MainEngine().Latest()->Bid;
    }));
    // A buy limit 10 points under the bid, 4990 for a bid of 5000, is not marketable and stays
    // working.
    model.PlaceFromChart(Side::Buy, OrderKind::Limit, *window.MainEngine().Latest()->Bid - 10);
    ASSERT_TRUE(until([&] { return model.Session()->Latest() && model.Session()->Latest()->Orders->size() == 1; }));
    const auto session = model.Session();
    const auto question = [&] {
        ConfirmDialog* dialog = window.findChild<ConfirmDialog*>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    };

    // Cancel comes first because confirming replaces the session that the cancelled round compares
    // against.
    for (const bool confirm : {false, true}) {
        window.AllLegends()[0]->CrossTradingButton()->click();
        ASSERT_TRUE(until([&] { return question() != nullptr; })) << confirm;
        const std::string text =
            question()->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text().toStdString();
        EXPECT_TRUE(text.starts_with("Esta ventana pasará a operar ES y deja en DU111111 · MES:\n  · Buy limit 1 @ "))
            << text;
        EXPECT_NE(text.find("siguen vivas en IBKR: esta ventana dejará de seguirlas"), std::string::npos) << text;
        // The sentence about closing at market belongs to simulated positions and must not appear
        // for a broker's orders.
        EXPECT_EQ(text.find("se cierra a mercado"), std::string::npos) << text;
        (confirm ? question()->ActionButton() : question()->CancelButton())->click();
        if (!confirm) {
            vc::test::PumpUiAndIo(io);
            EXPECT_EQ(model.Session(), session);
            EXPECT_TRUE(window.Preferences().CrossTrading);
        }
    }
    ASSERT_TRUE(until([&] { return model.Session() && model.Session()->TradeInstrument().Symbol == "ES"; }));
    EXPECT_EQ(desk.Working().size(), 1u) << "the order stays at the broker";
    // Id 4 is the cancel-order message of the TWS protocol; the gateway must not have received
    // one.
    EXPECT_TRUE(fake.RequestsWithId(4).empty()) << "nothing was cancelled";
    window.CloseConfirmed();
}

}  // namespace chart_window_switch_guard_test
