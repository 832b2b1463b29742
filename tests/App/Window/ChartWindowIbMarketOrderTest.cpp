// A market order at Interactive Brokers that waits at the loopback gateway (the market is closed),
// sent from the trading panel of a chart window: the panel's order list shows it while it works,
// and "Cerrar todo" cancels it, so that it never fills later.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <QCoreApplication>
#include <QLabel>

#include "App/Connections/IbkrConnection.h"
#include "App/Trading/TradingPanel.h"
#include "App/Window/ChartWindow.h"
#include "Core/Brokers/Side.h"
#include "Support/AgreeingPanelHooks.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FakeTws/FakeTwsOrderDesk.h"
#include "Support/Pictures.h"
#include "Support/ProbingIbkrOptions.h"
#include "Support/PumpUiAndIo.h"
#include "Support/RunAwaitable.h"
#include "Support/ThemedApplication.h"

namespace chart_window_ib_market_order_test {

using vc::app::ChartWindow;
using vc::app::connections::IbkrConnection;
using vc::core::brokers::Side;

TEST(ChartWindowIbMarketOrderTest, AWaitingMarketOrderIsListedAndCloseAllCancelsIt) {
    const vc::test::ThemedApplication theme;
    boost::asio::io_context io;
    const auto pumpUntil = [&](auto condition) { return vc::test::PumpUiAndIoUntil(io, condition); };
    vc::test::FakeTwsGateway fake;
    vc::test::FakeContractDetails mes;
    mes.Contract = {711, "MES", "FUT", "21000618", 0, "", "5", "CME", "", "USD", "MESM0", "MES"};
    fake.SetContractDetails({mes});
    vc::test::FakeTwsOrderDesk desk(fake, mes.Contract);
    IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})),
              std::nullopt);
    ChartWindow::Inputs inputs;
    inputs.Symbol = "MES";
    inputs.Ibkr = &connection;
    inputs.TradingPanelSetup = [&](vc::app::trading::TradingPanelInputs& in) {
        in.Ui = io.get_executor();
        in.Hooks = vc::test::AgreeingPanelHooks();
    };
    ChartWindow* window = new ChartWindow(inputs);  // deletes itself once closed
    window->resize(1280, 800);
    window->show();
    auto& model = window->MainTradingPanel()->Model();
    for (int i = 0; i < static_cast<int>(model.Choices().size()); ++i)
        if (model.Choices()[i].Kind == vc::core::panel::DestinationKind::Ibkr && !model.Choices()[i].Group)
            model.ChooseDestination(i);
    ASSERT_TRUE(pumpUntil([&] { return model.Session() && !model.Session()->IsSimulated(); }));
    model.ToggleArmed(true);
    ASSERT_TRUE(pumpUntil([&] {
        return model.Session()->Armed() && !model.Busy() && window->MainEngine().Latest()->Bid;
    }));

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
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace chart_window_ib_market_order_test
