// Market orders at Interactive Brokers sent from the trading panel of a chart window to the
// loopback gateway: one that waits (the market is closed) is listed while it works and "Cerrar
// todo" cancels it, so that it never fills later; a bracketed one that fills at once gets its stop,
// and when TWS cancels that stop on its own the panel and Alertas tell the position is left without it.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include "App/Connections/IbkrConnection.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Trading/TradingPanel.h"
#include "App/Window/ChartWindow.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Brokers/Side.h"
#include "Core/Panel/PanelInputs.h"
#include "Core/Panel/ProtectedPositions.h"
#include "Support/AgreeingPanelHooks.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FakeTws/FakeTwsOrderDesk.h"
#include "Support/Pictures.h"
#include "Support/ProbingIbkrOptions.h"
#include "Support/PumpUiAndIo.h"
#include "Support/RunAwaitable.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace chart_window_ib_market_order_test {

using vc::app::ChartWindow;
using vc::app::connections::IbkrConnection;
using vc::core::brokers::Side;

// A chart window of MES whose trading panel trades the loopback gateway's account, armed.
class ChartWindowIbMarketOrderTest : public ::testing::Test {
protected:
    const vc::test::ThemedApplication theme;
    boost::asio::io_context io;
    vc::test::FakeTwsGateway fake;
    vc::test::FakeContractDetails mes = [] {
        vc::test::FakeContractDetails details;
        details.Contract = {711, "MES", "FUT", "21000618", 0, "", "5", "CME", "", "USD", "MESM0", "MES"};
        return details;
    }();
    vc::test::FakeTwsOrderDesk desk{fake, mes.Contract};
    IbkrConnection connection{std::nullopt, vc::test::ProbingIbkrOptions()};
    vc::core::alerts::AlertLog alerts;
    vc::test::TempFolder folder;
    // The run's record of the positions its stops protect (the application's one).
    std::shared_ptr<vc::core::panel::ProtectedPositions> protections = Protections();
    ChartWindow* window = nullptr;  // deletes itself once closed

    std::shared_ptr<vc::core::panel::ProtectedPositions> Protections() {
        return std::make_shared<vc::core::panel::ProtectedPositions>(
            folder.Path() / std::string(vc::core::panel::ProtectedPositions::FileName));
    }

    template <class Condition>
    bool PumpUntil(Condition condition) {
        return vc::test::PumpUiAndIoUntil(io, condition);
    }

    // The window, its panel on the account (armed unless told not to); false when it did not get there.
    bool Open(bool arm = true) {
        fake.SetContractDetails({mes});
        if (connection.State() != vc::ibkr::TwsConnectionState::Connected &&
            vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})))
            return false;
        ChartWindow::Inputs inputs;
        inputs.Symbol = "MES";
        inputs.Ibkr = &connection;
        inputs.Alerts = &alerts;
        inputs.Protections = protections;
        inputs.TradingPanelSetup = [&](vc::app::trading::TradingPanelInputs& in) {
            in.Ui = io.get_executor();
            in.Hooks = vc::test::AgreeingPanelHooks();
        };
        window = new ChartWindow(inputs);
        window->resize(1280, 800);
        window->show();
        auto& model = Model();
        for (int i = 0; i < static_cast<int>(model.Choices().size()); ++i)
            if (model.Choices()[i].Kind == vc::core::panel::DestinationKind::Ibkr && !model.Choices()[i].Group)
                model.ChooseDestination(i);
        if (!PumpUntil([&] { return model.Session() && !model.Session()->IsSimulated(); })) return false;
        if (!arm) return true;
        model.ToggleArmed(true);
        return PumpUntil([&] { return model.Session()->Armed() && !model.Busy() && window->MainEngine().Latest()->Bid; });
    }

    vc::core::panel::TradingPanelModel& Model() { return window->MainTradingPanel()->Model(); }

    void TearDown() override { Close(); }

    // Closes the window as the user does (its question about the position answered «Cerrar de
    // todos modos») and waits until it is gone.
    void Close() {
        if (!window) return;
        const QPointer<ChartWindow> closing = window;
        window->close();
        window = nullptr;
        QCoreApplication::processEvents();
        if (closing)
            if (auto* question = closing->findChild<vc::app::ConfirmDialog*>()) question->ActionButton()->click();
        EXPECT_TRUE(PumpUntil([&] { return closing.isNull(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // What the close left on the panel's context (the session's end) runs before the connection goes.
        for (int i = 0; i < 100; ++i) {
            QCoreApplication::processEvents();
            io.restart();
            if (io.poll() == 0) break;
        }
    }
};

TEST_F(ChartWindowIbMarketOrderTest, AWaitingMarketOrderIsListedAndCloseAllCancelsIt) {
    ASSERT_TRUE(Open());
    auto& model = Model();
    const auto pumpUntil = [&](auto condition) { return PumpUntil(condition); };
    window->ToggleTradingPanel();
    const auto listed = [&] {
        for (const QLabel* label : window->MainTradingPanel()->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("Buy market 1")) return true;
        return false;
    };
    model.SendMarket(Side::Buy);
    ASSERT_TRUE(pumpUntil([&] { return desk.Working().size() == 1; })) << model.View().Message;
    ASSERT_TRUE(pumpUntil(listed));
    vc::test::KeepPicture(window->grab().toImage(), "ib-market-order-working.png");

    model.CloseAll(false);
    ASSERT_TRUE(pumpUntil([&] { return desk.Working().empty(); }));
    EXPECT_TRUE(pumpUntil([&] { return !listed() && model.Session()->Latest()->Orders->empty(); }));
    desk.SetMarket(true, 6800);
    EXPECT_TRUE(desk.TradeAt(6800).empty());
    EXPECT_EQ(desk.Position(), 0);
}

// A bracketed market buy fills at once and gets its stop; TWS then cancels the stop on its own:
// the panel's line and the window's Alertas say the position is left without its stop.
TEST_F(ChartWindowIbMarketOrderTest, AStopTheGatewayCancelledIsToldInThePanelAndInAlertas) {
    ASSERT_TRUE(Open());
    auto& model = Model();
    desk.SetMarket(true, *window->MainEngine().Latest()->Ask);
    vc::core::panel::PanelInputs in = model.Inputs();
    in.Contracts = 1;
    in.Bracket = true;
    in.StopTicks = 20;
    in.TargetTicks = 40;
    in.TriggerTicks = 0;
    model.SetInputs(in);
    model.SendMarket(Side::Buy);
    const auto stop = [&] {
        for (const vc::test::FakeOrder& o : desk.Working())
            if (o.OrderType == "STP") return o.OrderId;
        return 0;
    };
    ASSERT_TRUE(PumpUntil([&] { return stop() != 0 && !model.Busy(); }))
        << model.View().Message << (alerts.Entries().empty() ? "" : " / " + alerts.Entries().front().Message);
    const int id = stop();
    desk.CancelOnItsOwn(id);
    const std::string text =
        "IBKR canceló el stop de protección #" + std::to_string(id) + " en MES: la posición de 1 contrato queda sin stop";
    EXPECT_TRUE(PumpUntil([&] { return model.View().Message == text; })) << model.View().Message;
    EXPECT_TRUE(PumpUntil([&] {
        const auto entries = alerts.Entries();
        return !entries.empty() && entries.front().Message == "Rechazo: " + text && entries.front().Symbol == "MES";
    }));
    model.CloseAll(false);
    EXPECT_TRUE(PumpUntil([&] { return desk.Position() == 0 && desk.Working().empty() && !model.Busy(); }));
}

// Long 1 with its bracket; the window closes (the connection stays) and TWS cancels the stop on
// its own meanwhile. The window opened again on the position says, on the panel's line and in
// Alertas, that the position is without its stop, and its position line shows it; the same once
// the program starts again (its record read from the data folder).
TEST_F(ChartWindowIbMarketOrderTest, AStopTheGatewayCancelledWhileTheWindowWasClosedIsToldWhenItOpens) {
    ASSERT_TRUE(Open());
    desk.SetMarket(true, *window->MainEngine().Latest()->Ask);
    vc::core::panel::PanelInputs in = Model().Inputs();
    in.Contracts = 1;
    in.Bracket = true;
    in.StopTicks = 20;
    in.TargetTicks = 40;
    in.TriggerTicks = 0;
    Model().SetInputs(in);
    Model().SendMarket(Side::Buy);
    const auto stop = [&] {
        for (const vc::test::FakeOrder& o : desk.Working())
            if (o.OrderType == "STP") return o.OrderId;
        return 0;
    };
    ASSERT_TRUE(PumpUntil([&] { return stop() != 0 && !Model().Busy(); })) << Model().View().Message;
    const int id = stop();
    ASSERT_TRUE(PumpUntil([&] { return Model().Session()->Latest()->Orders->size() == 2; }));
    Close();
    desk.CancelOnItsOwn(id);
    const std::string text = "La posición de 1 contrato de MESM0 en IBKR está sin stop: el stop de protección que le "
                             "puso el programa ya no está (se canceló o venció mientras el panel estaba cerrado)";
    const auto positionLine = [&] {
        for (const QLabel* label : window->MainTradingPanel()->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Posición: +1")))
                return label->text().toStdString();
        return std::string();
    };
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "the program started again" : "the window opened again");
        if (restart) protections = Protections();
        alerts.Clear();
        ASSERT_TRUE(Open(false));
        window->ToggleTradingPanel();
        EXPECT_TRUE(PumpUntil([&] { return Model().View().Message == text; })) << Model().View().Message;
        EXPECT_TRUE(PumpUntil([&] {
            const auto entries = alerts.Entries();
            return !entries.empty() && entries.front().Message == "Rechazo: " + text && entries.front().Symbol == "MES";
        }));
        EXPECT_TRUE(PumpUntil([&] { return positionLine().ends_with(" · sin stop"); })) << positionLine();
        vc::test::KeepPicture(window->grab().toImage(), restart ? "ib-stop-gone-after-restart.png" : "ib-stop-gone.png");
        Close();
    }
    ASSERT_TRUE(Open());
    Model().CloseAll(false);
    EXPECT_TRUE(PumpUntil([&] { return desk.Position() == 0 && desk.Working().empty() && !Model().Busy(); }));
}

}  // namespace chart_window_ib_market_order_test
