// The trading panel's "Rithmic" destination over the loopback fake gateway: the connection's
// trading account opens a session on the hub's front month, orders reach the gateway, and another
// destination closes the session at the account; a market order that waits at the gateway is listed
// and cancelled by close-all; a position not read since the start is not shown as flat and close-all
// says why it closes nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "App/Connections/RithmicConnection.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Panel/DestinationKind.h"
#include "Core/Settings/Preferences.h"
#include "Rithmic/RithmicTradingAccount.h"
#include "Rithmic/RithmicTradingSession.h"
#include "Rithmic/Rti/request_new_order.pb.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/RunOnPool.h"

namespace trading_panel_rithmic_test {

using vc::app::connections::RithmicConnection;
using vc::app::trading::TradingPanel;
using vc::core::panel::DestinationKind;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;

constexpr int OrderPlant = 2;

// Runs the UI thread's events until `condition` holds or 20 s pass.
template <class Condition>
bool UiUntil(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// A trading panel beside a connection to the loopback gateway, with a quote of ES (the fake's
// contract, traded itself: cross trading off).
class PanelOnLoopback {
public:
    explicit PanelOnLoopback(LoopbackRithmic& loopback) : connection_({loopback.Chooser(), LoopbackRithmic::ShortTiming()}) {
        EXPECT_EQ(RunOnPool(connection_.ConnectAsync(loopback.Profile())), std::nullopt);
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        engine_->PostTicks(std::make_shared<const std::vector<vc::core::market::Tick>>(
            std::vector{vc::core::market::Tick{now, 6800, 1, 6800, 6800.25}}));
        engine_->FlushAsync().get();
        vc::app::trading::TradingPanelInputs in;
        in.Rithmic = &connection_;
        in.Quotes = [engine = engine_] { return engine->Latest(); };
        vc::core::panel::PanelHooks hooks;  // every question answered yes
        hooks.HasWindow = [] { return true; };
        hooks.Confirm = [](vc::core::panel::ConfirmRequest, std::function<void(bool)> done) { done(true); };
        hooks.EnsureOrderRisk = [](std::string, std::function<void(bool)> done) { done(true); };
        hooks.OrderRiskAccepted = [] { return true; };
        in.Hooks = hooks;
        panel_ = std::make_unique<TradingPanel>(std::move(in));
    }
    ~PanelOnLoopback() {
        panel_->ShutDown();
        EXPECT_TRUE(UiUntil([&] { return panel_->Model().Session() == nullptr; }));
        panel_.reset();
        engine_->Dispose();
        RunOnPool(connection_.DisposeAsync());
    }

    // Chooses the Rithmic destination and waits for its session; then arms it.
    bool OpenRithmic() {
        auto& model = panel_->Model();
        vc::core::settings::Preferences preferences;
        preferences.CrossTrading = false;
        panel_->ApplyPreferences(preferences);
        model.SetInstrument(Es());
        model.SelectDestination(DestinationKind::Rithmic);
        model.Rebind();
        return UiUntil([&] { return model.Session() != nullptr; });
    }
    bool Arm() {
        panel_->Toggle()->click();
        return UiUntil([&] { return panel_->Model().Session()->Armed(); });
    }

    static vc::core::market::Instrument Es() { return vc::core::market::Instruments::Get("ES"); }
    TradingPanel& Panel() { return *panel_; }
    RithmicConnection& Connection() { return connection_; }
    std::string Message() const { return panel_->MessageLine()->text().toStdString(); }

private:
    RithmicConnection connection_;
    std::shared_ptr<vc::core::chart::ChartEngine> engine_ =
        std::make_shared<vc::core::chart::ChartEngine>(Es(), vc::core::market::Timeframes::M1, 0);
    std::unique_ptr<TradingPanel> panel_;
};

TEST(TradingPanelRithmicTest, OrdersGoThroughTheConnectionsTradingAccount) {
    LoopbackRithmic loopback;
    PanelOnLoopback on(loopback);
    TradingPanel& panel = on.Panel();
    QStringList items;
    for (int i = 0; i < panel.Selector()->count(); ++i) items << panel.Selector()->itemText(i);
    EXPECT_EQ(items, (QStringList{"Simulado", "IBKR", "Rithmic"}));

    auto& model = panel.Model();
    ASSERT_TRUE(on.OpenRithmic()) << on.Message();
    EXPECT_FALSE(model.Session()->IsSimulated());
    EXPECT_EQ(on.Connection().Account()->Sessions().size(), 1u);
    EXPECT_EQ(model.AccountLabel(), "Demo");
    EXPECT_FALSE(model.IsRealAccount()) << "every route of the fake's account is a paper route";

    ASSERT_TRUE(on.Arm()) << on.Message();
    panel.TradeButton(0)->click();  // Buy BID
    ASSERT_TRUE(UiUntil([&] { return !loopback.Gateway.Received(OrderPlant, 312).empty(); }));
    const auto& order = static_cast<const rti::RequestNewOrder&>(*loopback.Gateway.Received(OrderPlant, 312).front());
    EXPECT_EQ(order.symbol(), "ESZ5");
    EXPECT_EQ(order.transaction_type(), rti::RequestNewOrder::BUY);
    EXPECT_DOUBLE_EQ(order.price(), 6800);
    ASSERT_TRUE(UiUntil([&] { return model.Session()->Latest() && model.Session()->Latest()->Orders->size() == 1; }));

    // Another destination closes the Rithmic session at its account.
    panel.Selector()->setCurrentIndex(0);
    ASSERT_TRUE(UiUntil([&] { return model.Session() && model.Session()->IsSimulated(); }));
    ASSERT_TRUE(UiUntil([&] { return on.Connection().Account()->Sessions().empty(); }));
}

// A market order the gateway holds while the market is closed: the panel lists it while it waits,
// and "Cerrar todo" cancels it.
TEST(TradingPanelRithmicTest, AWaitingMarketOrderIsListedAndCloseAllCancelsIt) {
    LoopbackRithmic loopback;
    loopback.Gateway.Edit([](vc::test::FakeRithmicGateway::Script& s) { s.MarketOrdersWork = true; });
    PanelOnLoopback on(loopback);
    auto& model = on.Panel().Model();
    ASSERT_TRUE(on.OpenRithmic()) << on.Message();
    ASSERT_TRUE(on.Arm()) << on.Message();

    on.Panel().TradeButton(4)->click();  // Buy MKT
    ASSERT_TRUE(UiUntil([&] { return model.View().Orders.size() == 1; })) << on.Message();
    EXPECT_EQ(model.View().Orders[0].Description, "Buy market 1");
    EXPECT_TRUE(model.View().Orders[0].Cancelable);

    on.Panel().CloseAllButton()->click();
    ASSERT_TRUE(UiUntil([&] { return model.View().Orders.empty(); })) << on.Message();
    EXPECT_EQ(loopback.Gateway.Received(OrderPlant, 316).size(), 1u);
    EXPECT_TRUE(loopback.Gateway.Book().empty());
    EXPECT_EQ(loopback.Gateway.Received(OrderPlant, 312).size(), 1u);  // flat: no close sent
}

// The program starts again on short 2 with its stop working while the PnL plant is away: the panel
// shows no position it has not read, and says why "Cerrar todo" closes nothing; once the plant is
// back it shows the short 2, its stop kept.
TEST(TradingPanelRithmicTest, CloseAllSaysWhyItClosesNothingWhileThePositionCannotBeKnown) {
    constexpr int PnlPlant = 4;
    LoopbackRithmic loopback;
    loopback.Gateway.Edit([](vc::test::FakeRithmicGateway::Script& s) {
        s.Positions = {vc::test::FakeRithmicGateway::Position(-2, 0, 2, 6800)};
        s.Book = {vc::test::FakeRithmicGateway::OrderNotification("E1", "QZV-BE~1-1", true, true, 6810, 2)};
    });
    PanelOnLoopback on(loopback);
    loopback.Gateway.HoldLogins(PnlPlant);
    loopback.Gateway.DropSessions(PnlPlant);
    ASSERT_TRUE(UiUntil([&] { return loopback.Gateway.HeldLogins(PnlPlant) == 1; }));
    ASSERT_TRUE(on.OpenRithmic()) << on.Message();
    auto& model = on.Panel().Model();
    // Sending is on from the start (the preferences' default).
    ASSERT_TRUE(UiUntil([&] { return model.Session()->Armed() && on.Panel().Toggle()->isChecked(); })) << on.Message();
    ASSERT_TRUE(UiUntil([&] { return model.View().Orders.size() == 1; })) << on.Message();
    EXPECT_EQ(on.Panel().PositionLine()->text().toStdString(),
              "Posición: — · sin confirmar por el bróker y con ejecuciones que no cuadran: compruébala en el bróker");

    const std::string before = on.Message();
    on.Panel().CloseAllButton()->click();
    ASSERT_TRUE(UiUntil([&] { return on.Message() != before; }));
    EXPECT_EQ(on.Message(), std::string(vc::rithmic::RithmicTradingSession::UnknownPositionText) + "ESZ5");

    loopback.Gateway.ReleaseLogins(PnlPlant);
    ASSERT_TRUE(UiUntil([&] { return on.Panel().PositionLine()->text().toStdString() == "Posición: -2 @ 6800,00"; }))
        << on.Panel().PositionLine()->text().toStdString();
    EXPECT_TRUE(loopback.Gateway.Received(OrderPlant, 312).empty());
    EXPECT_TRUE(loopback.Gateway.Received(OrderPlant, 316).empty());
    EXPECT_EQ(loopback.Gateway.Book().size(), 1u);
}

}  // namespace trading_panel_rithmic_test
