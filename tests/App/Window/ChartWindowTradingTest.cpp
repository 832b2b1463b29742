// The chart window's trading on the simulated account: its panel, fills into the journal,
// rejections, the exposure line, cross trading and instrument changes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/LowerTimeframeWindow.h"
#include "App/Chart/SidePane.h"
#include "App/Chart/ChartPersistence.h"
#include "App/Window/ChartWindow.h"
#include "Core/Chart/ChartEngine.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Panel/CellLabel.h"
#include "App/Panel/ColumnGrid.h"
#include "App/Panel/LeftPanel.h"
#include "App/Panel/PanelBox.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Brokers/ExecutionReport.h"
#include "Core/Brokers/Ib/IbOrderFanOut.h"
#include "Core/Brokers/Ib/IbOrderRouter.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Copy/CopyGroupStore.h"
#include "Core/Copy/GroupTradingSession.h"
#include "Core/Brokers/TradingLines.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Panel/TradingDestinations.h"
#include "Core/Rendering/Crosshair.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Settings/PreferencesStore.h"
#include "Core/Panel/PanelFixture.h"
#include "Support/FakeTws/FakeTwsFrames.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/FramesShown.h"
#include "Support/MenuEntries.h"
#include "Support/PumpUiAndIo.h"
#include "Support/Pictures.h"
#include "Support/RunAwaitable.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"
#include "Support/TwsGroupMembers.h"
#include "Support/UiThreadWrites.h"

namespace chart_window_trading_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::app::connections::IbkrConnection;
using vc::core::brokers::ExecutionReport;
using vc::core::brokers::Side;

class ChartWindowTradingTest : public ::testing::Test {
protected:
    ChartWindowTradingTest() : connection_(std::nullopt, {hours(1), hours(1), seconds(2)}) {
        journal_ = std::make_shared<vc::core::journal::TradeJournal>(folder_.Path() / "trades.json");
        ChartWindow::Inputs inputs;
        inputs.Symbol = "ES";
        inputs.Ibkr = &connection_;
        inputs.Journal = journal_;
        inputs.Alerts = &alerts_;
        inputs.TradingPanelSetup = [this](vc::app::trading::TradingPanelInputs& in) { in.Ui = io_.get_executor(); };
        window_ = std::make_unique<ChartWindow>(inputs);
        Pump();
    }
    ~ChartWindowTradingTest() override {
        window_->CloseConfirmed();
        window_.reset();
    }
    void Pump() { vc::test::PumpUiAndIo(io_); }
    // Pumps until the condition holds, at most 20 s.
    template <class Condition>
    bool PumpUntil(Condition condition) {
        return vc::test::PumpUiAndIoUntil(io_, condition);
    }
    std::string TradedSymbol() const {
        const auto& session = window_->MainTradingPanel()->Model().Session();
        return session ? session->TradeInstrument().Symbol : std::string();
    }

    vc::test::TempFolder folder_;
    boost::asio::io_context io_;
    IbkrConnection connection_;
    vc::core::alerts::AlertLog alerts_;
    std::shared_ptr<vc::core::journal::TradeJournal> journal_;
    std::unique_ptr<ChartWindow> window_;
};

TEST_F(ChartWindowTradingTest, FillsAreJournaledWithTheTradedSymbol) {
    vc::app::trading::TradingPanel* panel = window_->MainTradingPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isHidden());
    window_->ToggleTradingPanel();
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(TradedSymbol(), "MES");
    const auto at = system_clock::now();
    window_->RecordTradeFill(panel, ExecutionReport{Side::Buy, 1, 5000.25, at, "SIM-1", std::nullopt});
    window_->RecordTradeFill(panel, ExecutionReport{Side::Sell, 1, 5001.25, at + seconds(5), "SIM-2", std::nullopt});
    const auto trades = journal_->TradesFor("ES");
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_EQ(trades[0].TradedSymbol, "MES");
    EXPECT_EQ(trades[0].PointValue, 5);
    EXPECT_EQ(trades[0].Account, "Simulado");
    EXPECT_FALSE(trades[0].IsReal);
    EXPECT_EQ(window_->RealExposureText(), "") << "a simulated session exposes nothing";
}

TEST_F(ChartWindowTradingTest, RejectionsAreNoticedAndLogged) {
    window_->ShowRejection(QStringLiteral("Orden rechazada: margen insuficiente"));
    EXPECT_EQ(window_->NoticeText(), "Orden rechazada: margen insuficiente");
    // A rejection stays 30 s, another notice 12 s; the notice timer's expiry clears it.
    ASSERT_NE(window_->NoticeTimer(), nullptr);
    EXPECT_EQ(window_->NoticeTimer()->interval(), 30000);
    window_->ShowNotice(QStringLiteral("Workspace guardado"));
    EXPECT_EQ(window_->NoticeTimer()->interval(), 12000);
    window_->NoticeTimer()->start(0);  // its time is up
    EXPECT_TRUE(PumpUntil([&] { return window_->NoticeText().isEmpty(); }));
    window_->ShowRejection(QStringLiteral("Orden rechazada: margen insuficiente"));
    EXPECT_EQ(window_->NoticeTimer()->interval(), 30000);
    ASSERT_FALSE(alerts_.Entries().empty());
    EXPECT_EQ(alerts_.Entries().front().Message, "Rechazo: Orden rechazada: margen insuficiente");
    // A chart order without sending armed is refused through the same road.
    window_->MainTradingPanel()->Model().ToggleArmed(false);
    Pump();
    window_->MainTradingPanel()->Model().PlaceFromChart(Side::Buy, vc::core::brokers::OrderKind::Limit, 5000);
    EXPECT_EQ(window_->NoticeText(), "Envío de órdenes desactivado: actívalo en el panel de operativa (T)");
}

TEST_F(ChartWindowTradingTest, CrossTradingFlipAndInstrumentChangeReopenTheSession) {
    window_->ToggleCrossTrading();
    Pump();
    EXPECT_FALSE(window_->Preferences().CrossTrading);
    EXPECT_EQ(TradedSymbol(), "ES");
    window_->ToggleCrossTrading();
    Pump();
    EXPECT_EQ(TradedSymbol(), "MES");

    window_->ChangeInstrument("NQ");
    Pump();
    EXPECT_EQ(window_->Instrument().Symbol, "NQ");
    EXPECT_EQ(window_->Persistence(0)->Symbol(), "NQ");  // the main chart's drawings follow the symbol
    EXPECT_EQ(window_->MainTradingPanel()->Model().Instrument()->Symbol, "NQ");
    EXPECT_EQ(TradedSymbol(), "MNQ");
}

// A panel's simulated position as its session publishes it.
std::int32_t PositionOf(vc::app::trading::TradingPanel* panel) {
    const auto& session = panel->Model().Session();
    const auto latest = session ? session->Latest() : nullptr;
    return latest ? latest->PositionQuantity : 0;
}

// A market order of one contract from the panel quoting from the engine, without a bracket, until
// it has filled.
template <class Pump>
bool TradeAtMarket(vc::app::trading::TradingPanel* panel, const vc::core::chart::ChartEngine& engine, Side side,
                   Pump pumpUntil) {
    auto& model = panel->Model();
    const auto quoted = [&] {
        const auto latest = engine.Latest();
        return latest && latest->Bid && latest->Ask;
    };
    if (!pumpUntil([&] { return model.Session() && model.Session()->Armed() && !model.Busy() && quoted(); }))
        return false;
    vc::core::panel::PanelInputs in = model.Inputs();
    in.Bracket = false;
    model.SetInputs(in);
    const std::int32_t before = PositionOf(panel);
    model.SendMarket(side);
    return pumpUntil([&] { return PositionOf(panel) == before + (side == Side::Buy ? 1 : -1); });
}

// Every panel's simulated account is a book of its own: a long in the main panel and a short in a
// side pane's panel are two open positions, not a closed trade, and each closes against its own.
TEST_F(ChartWindowTradingTest, TwoPanelsTradingOppositeWaysKeepTwoPositions) {
    auto* main = window_->MainTradingPanel();
    auto* side = window_->Side(0)->Trading();
    const auto& mainEngine = window_->MainEngine();
    const auto& sideEngine = *window_->Side(0)->Engine();
    const auto until = [this](auto condition) { return PumpUntil(condition); };
    ASSERT_TRUE(TradeAtMarket(main, mainEngine, Side::Buy, until));
    ASSERT_TRUE(TradeAtMarket(side, sideEngine, Side::Sell, until));
    EXPECT_EQ(journal_->Trades().size(), 0u) << "a short in one panel closes no long of another";

    ASSERT_TRUE(TradeAtMarket(main, mainEngine, Side::Sell, until));
    ASSERT_EQ(journal_->Trades().size(), 1u);
    EXPECT_TRUE(journal_->Trades().back().IsBuy);
    ASSERT_TRUE(TradeAtMarket(side, sideEngine, Side::Buy, until));
    ASSERT_EQ(journal_->Trades().size(), 2u);
    EXPECT_FALSE(journal_->Trades().back().IsBuy);
    for (const auto& trade : journal_->Trades()) {
        EXPECT_EQ(trade.Quantity, 1);
        EXPECT_EQ(trade.Account, "Simulado");
    }
}

// An instrument change forgets the simulated positions of the sessions the window closed, and only
// those: another window's simulated position on the same symbol and the real accounts keep theirs.
TEST_F(ChartWindowTradingTest, AnInstrumentChangeLeavesAnotherWindowsSimulatedPosition) {
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection_;
    inputs.Journal = journal_;
    inputs.Alerts = &alerts_;
    inputs.TradingPanelSetup = [this](vc::app::trading::TradingPanelInputs& in) { in.Ui = io_.get_executor(); };
    ChartWindow other(inputs);
    const auto until = [this](auto condition) { return PumpUntil(condition); };
    const double t = duration<double>(system_clock::now().time_since_epoch()).count();
    journal_->RecordFill("ES", "MES", 0.25, 5, true, true, 1, 5000, t, "C-1", "DU123");
    ASSERT_TRUE(TradeAtMarket(window_->MainTradingPanel(), window_->MainEngine(), Side::Buy, until));
    ASSERT_TRUE(TradeAtMarket(other.MainTradingPanel(), other.MainEngine(), Side::Buy, until));
    const double bought = other.MainTradingPanel()->Model().Session()->Latest()->AveragePrice;

    window_->ChangeInstrument("CL");
    Pump();
    EXPECT_TRUE(journal_->PositionOf(true, "ES", "DU123"));
    ASSERT_TRUE(TradeAtMarket(other.MainTradingPanel(), other.MainEngine(), Side::Sell, until));
    ASSERT_EQ(journal_->TradesFor("ES").size(), 1u) << "the other window's long is still there to close";
    EXPECT_TRUE(journal_->TradesFor("ES")[0].IsBuy);
    EXPECT_EQ(journal_->TradesFor("ES")[0].EntryPrice, bought);
    other.CloseConfirmed();
}

// Ticking a chart setting saves the preferences: the panel's bracket boxes keep what the user
// typed, and only a default that changed reaches its box.
TEST_F(ChartWindowTradingTest, SavingAPreferenceKeepsTheBracketBoxes) {
    vc::app::trading::TradingPanel* panel = window_->MainTradingPanel();
    panel->StopBox()->setValue(12);
    panel->TargetBox()->setValue(30);
    panel->OffsetBox()->setValue(3);
    Q_EMIT window_->ViewMenu()->aboutToShow();
    QAction* poc = nullptr;
    for (QAction* a : window_->ViewMenu()->actions())
        if (a->text().startsWith(QStringLiteral("POC en las velas"))) poc = a;
    ASSERT_NE(poc, nullptr);
    poc->trigger();
    Pump();
    EXPECT_TRUE(window_->Preferences().ShowCandlePointOfControl);
    EXPECT_EQ(panel->StopBox()->value(), 12);
    EXPECT_EQ(panel->TargetBox()->value(), 30);
    EXPECT_EQ(panel->OffsetBox()->value(), 3);
    EXPECT_EQ(panel->Model().Inputs().StopTicks, 12);

    vc::core::settings::Preferences changed = window_->Preferences();
    changed.DefaultStopTicks = 8;
    window_->SavePreferences(changed);
    EXPECT_EQ(panel->StopBox()->value(), 8);
    EXPECT_EQ(panel->TargetBox()->value(), 30);
    EXPECT_EQ(panel->OffsetBox()->value(), 3);
    EXPECT_EQ(panel->Model().Inputs().StopTicks, 8);
}

// Every legend shows "ES → MES", lit while cross trading is on; a click on a side pane's chip flips
// it for the window's panels; an instrument that trades as itself has no chip.
TEST_F(ChartWindowTradingTest, TheLegendsChipShowsAndFlipsCrossTrading) {
    const vc::test::ThemedApplication theme;
    const auto legends = window_->AllLegends();
    ASSERT_EQ(legends.size(), 3u);
    const auto chips = [&](const char* colour) {
        for (auto* legend : legends) {
            const QPushButton* chip = legend->CrossTradingButton();
            if (chip->isHidden() || chip->text() != QStringLiteral("ES → MES") || !chip->styleSheet().contains(colour))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(chips("#f2cc60"));
    ASSERT_TRUE(PumpUntil([&] { return TradedSymbol() == "MES"; }));
    window_->resize(1400, 800);
    window_->show();
    PumpUntil([&] { return window_->MainChart()->FramesPainted() > 0 && !window_->MainShield()->isVisible(); });
    vc::test::KeepPicture(window_->grab().toImage(), "chart-window-cross-trading-chip.png");

    legends[1]->CrossTradingButton()->click();
    Pump();
    EXPECT_FALSE(window_->Preferences().CrossTrading);
    EXPECT_TRUE(chips("#7d8590"));
    EXPECT_TRUE(PumpUntil([&] { return TradedSymbol() == "ES"; }));

    window_->ChangeInstrument("MES");
    Pump();
    for (auto* legend : legends) EXPECT_TRUE(legend->CrossTradingButton()->isHidden());
}

// The trading keys and menu entries act on the main panel: T shows and hides it unchanged, W buys
// at the bid, cancel_orders and the file menu's close-all clear the orders. The simulated market
// keeps moving, so W's limit may fill before the next key: a long position is that buy too.
TEST_F(ChartWindowTradingTest, HotkeysAndMenuEntriesGoToTheMainPanel) {
    vc::app::trading::TradingPanel* panel = window_->MainTradingPanel();
    auto& model = panel->Model();
    ASSERT_TRUE(PumpUntil([&] {
        const auto latest = window_->MainEngine().Latest();
        return latest && latest->Bid && model.Session() && model.Session()->Armed();
    }));
    vc::core::panel::PanelInputs in = model.Inputs();
    in.Bracket = false;
    model.SetInputs(in);
    const auto press = [&](Qt::Key key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        window_->OnKeyDown(&event);
        Pump();
        return event.isAccepted();
    };
    const auto latest = [&] { return model.Session() ? model.Session()->Latest() : nullptr; };
    const auto orders = [&] { return latest() && latest()->Orders ? latest()->Orders->size() : 0u; };
    const auto position = [&] { return latest() ? latest()->PositionQuantity : 0; };
    // A panel that is still sending drops a trading key, as its disabled buttons would.
    const auto settled = [&](auto condition) { return PumpUntil([&] { return !model.Busy() && condition(); }); };
    const auto bought = [&](std::int32_t held) {
        return settled([&] {
            const auto now = latest();
            if (!now) return false;
            if (now->PositionQuantity == held + 1) return true;
            return now->PositionQuantity == held && now->Orders && now->Orders->size() == 1 &&
                   now->Orders->front().Side == Side::Buy &&
                   now->Orders->front().Kind == vc::core::brokers::OrderKind::Limit;
        });
    };
    EXPECT_TRUE(press(Qt::Key_T, QStringLiteral("t")));
    EXPECT_FALSE(panel->isHidden());
    const auto viewTexts = [&] {
        Q_EMIT window_->ViewMenu()->aboutToShow();
        QStringList texts;
        for (QAction* a : window_->ViewMenu()->actions()) texts << a->text();
        return texts;
    };
    EXPECT_TRUE(viewTexts().contains(QStringLiteral("Panel de operativa   ✓\tT")));
    EXPECT_TRUE(press(Qt::Key_W, QStringLiteral("w")));
    ASSERT_TRUE(bought(0));
    EXPECT_TRUE(window_->RunHotkey("cancel_orders"));
    ASSERT_TRUE(settled([&] { return orders() == 0; }));

    const std::int32_t held = position();
    EXPECT_TRUE(press(Qt::Key_W, QStringLiteral("w")));
    ASSERT_TRUE(bought(held));
    QAction* closeAll = vc::test::MenuEntry(*window_, {}, QStringLiteral("Cerrar todo (órdenes y posición)"));
    ASSERT_NE(closeAll, nullptr);
    closeAll->trigger();
    ASSERT_TRUE(settled([&] { return orders() == 0 && position() == 0; }));

    EXPECT_TRUE(press(Qt::Key_T, QStringLiteral("t")));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(viewTexts().contains(QStringLiteral("Panel de operativa\tT")));
}

// Each side pane trades from its chart through a hidden panel of its own: its chart's order goes
// to that panel's session, its lines come back to that chart, its refusals reach the notice.
TEST_F(ChartWindowTradingTest, EachSidePaneTradesFromItsChartThroughItsOwnPanel) {
    const auto panels = window_->AllTradingPanels();
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[0], window_->MainTradingPanel());
    vc::app::chart::SidePane* pane = window_->Side(1);
    ASSERT_EQ(pane->Trading(), panels[2]);
    EXPECT_TRUE(pane->TradingHost()->isHidden());
    auto& side = panels[2]->Model();
    ASSERT_TRUE(PumpUntil([&] {
        const auto latest = pane->Engine()->Latest();
        const auto& main = window_->MainTradingPanel()->Model().Session();
        return latest && latest->Bid && side.Session() && side.Session()->Armed() && main;
    }));
    EXPECT_EQ(TradedSymbol(), side.Session()->TradeInstrument().Symbol);
    const double below = *pane->Engine()->Latest()->Bid - 4;
    Q_EMIT pane->Chart()->OrderRequested(static_cast<int>(Side::Buy),
                                         static_cast<int>(vc::core::brokers::OrderKind::Limit), below);
    const auto sideOrders = [&] {
        const auto latest = side.Session() ? side.Session()->Latest() : nullptr;
        return latest ? latest->Orders->size() : 0u;
    };
    ASSERT_TRUE(PumpUntil([&] { return sideOrders() == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return !pane->Chart()->CurrentTradingLines().empty(); }));
    const auto& main = window_->MainTradingPanel()->Model().Session();
    EXPECT_NE(main, side.Session());
    EXPECT_TRUE(!main->Latest() || main->Latest()->Orders->empty()) << "the main panel's account holds nothing";

    side.ToggleArmed(false);
    Pump();
    Q_EMIT pane->Chart()->OrderRequested(static_cast<int>(Side::Buy),
                                         static_cast<int>(vc::core::brokers::OrderKind::Limit), below);
    Pump();
    EXPECT_EQ(window_->NoticeText(), "Envío de órdenes desactivado: actívalo en el panel de operativa (T)");
    EXPECT_EQ(sideOrders(), 1u);
}

// A window without the IB connection service has no panel: its trading keys stay unhandled.
TEST(ChartWindowNoTradingTest, TradingKeysWithoutAPanelAreUnhandled) {
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    ChartWindow window(inputs);
    EXPECT_EQ(window.MainTradingPanel(), nullptr);
    EXPECT_FALSE(window.RunHotkey("toggle_trading_panel"));
    EXPECT_FALSE(window.RunHotkey("close_all"));
    window.CloseConfirmed();
}

// A paper account at a broker that cannot run here: what the window says the user holds there.
TEST(ChartWindowExposureTest, RealExposureNamesPositionsAndOwnOrders) {
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    boost::asio::io_context io;
    auto links = std::make_shared<vc::test::panel::StubPanelLinks>();
    links->IbState.State = vc::core::panel::LinkState::Connected;
    links->IbState.Gateway = std::make_shared<vc::test::RecordingIbGateway>();
    links->IbState.Account = "DU123";
    auto factory = std::make_shared<vc::test::panel::HeldSessionFactory>();
    ChartWindow::Inputs inputs;
    inputs.Symbol = "MES";
    inputs.Ibkr = &connection;
    inputs.TradingPanelSetup = [&](vc::app::trading::TradingPanelInputs& in) {
        in.Ui = io.get_executor();
        in.Links = links;
        in.Factory = factory;
    };
    ChartWindow window(inputs);
    const auto pump = [&io] { vc::test::PumpUiAndIo(io); };
    auto& model = window.MainTradingPanel()->Model();
    model.ChooseDestination(1);  // "IBKR"
    pump();
    ASSERT_EQ(factory->Created.size(), 1u);
    auto& book = static_cast<vc::test::panel::BrokerStandInSession&>(*factory->Created[0]).Book();
    EXPECT_EQ(window.RealExposureText(), "") << "nothing published yet";
    const auto run = [&](boost::asio::awaitable<void> work) {
        boost::asio::co_spawn(io, std::move(work), boost::asio::detached);
        pump();
    };
    run(factory->Created[0]->SetArmedAsync(true));
    run([](vc::core::brokers::SimulatedTradingSession& b) -> boost::asio::awaitable<void> {
        co_await b.PlaceAsync(Side::Sell, vc::core::brokers::OrderKind::Limit, 5100, 1);
        co_await b.PlaceAsync(Side::Sell, vc::core::brokers::OrderKind::Limit, 5200, 1);
    }(book));
    EXPECT_EQ(window.RealExposureText(), "2 órdenes vivas en DU123");
    run([](vc::core::brokers::SimulatedTradingSession& b) -> boost::asio::awaitable<void> {
        co_await b.PlaceAsync(Side::Buy, vc::core::brokers::OrderKind::Market, 0, 1);
    }(book));
    book.OnQuote(5000, 5000.25);
    pump();
    EXPECT_EQ(window.RealExposureText(), "posición abierta de 1 en DU123 y 2 órdenes vivas en DU123");
    window.CloseConfirmed();
}

// The session factory of a copy group's members on their own accounts (Support/TwsGroupMembers.h),
// whose second contract look-up (the slave's) waits until the test answers it.
class HeldSlaveContract final : public vc::test::IbOnlyPanelSessions {
public:
    explicit HeldSlaveContract(std::vector<vc::test::GroupMember>& members) : sessions_(members) {}
    vc::core::common::AsyncResult<vc::core::panel::IbContract> SlaveContract;
    std::atomic<int> Lookups = 0;

    boost::asio::awaitable<vc::core::panel::IbContract> ResolveIbContractAsync(
        std::shared_ptr<vc::core::brokers::IIbGateway> gateway, vc::core::market::Instrument instrument) override {
        if (++Lookups == 2) co_return co_await SlaveContract.Wait();
        co_return co_await sessions_.ResolveIbContractAsync(std::move(gateway), std::move(instrument));
    }
    SessionPtr CreateIbSession(std::shared_ptr<vc::core::brokers::IIbGateway> gateway, std::string account,
                               vc::core::panel::IbContract contract, vc::core::market::Instrument instrument,
                               std::int32_t maxQuantity) override {
        return sessions_.CreateIbSession(std::move(gateway), std::move(account), contract, std::move(instrument),
                                         maxQuantity);
    }
    void RefreshIbPositions(const std::shared_ptr<vc::core::brokers::IIbGateway>& gateway) override {
        sessions_.RefreshIbPositions(gateway);
    }

private:
    vc::test::GroupMemberSessions sessions_;
};

// A copy group of two Interactive Brokers accounts on one gateway: the fill the gateway reports for
// the master's account while the group is still being put together (here while the slave's
// contract is being looked up, after the master has asked for its positions and executions)
// reaches the panel and the journal, once.
TEST(ChartWindowCopyGroupTest, AFillReportedWhileTheGroupOpensIsJournaledOnce) {
    using vc::test::FakeTwsFrames;
    const vc::test::TempFolder folder;
    auto gateway = std::make_unique<vc::test::FakeTwsGateway>(vc::test::TwoClientScript());
    vc::test::FakeTwsGateway& fake = *gateway;
    const vc::test::FakeContract mes = vc::test::MesContract();
    const vc::test::FakePosition position{"DU1", mes, "1", 5000.25 * 5};
    fake.SetPositions({position});
    vc::test::FakeExecution fill;
    fill.OrderId = 41;
    fill.Contract = mes;
    fill.ExecId = "0000e0d5.65f1a2b3.01.01";
    fill.Account = "DU1";
    fill.Time = "20240301-14:30:00";
    fill.Price = 5000.25;
    fill.OrderRef = "QZV";
    fill.ClientId = 7;
    fake.SetExecutions({fill});
    // After the master's first look at its executions the gateway reports the position again, so
    // that the master asks once more: by then it has read the fill.
    fake.OnRequest([&](vc::test::FakeTwsGateway::Connection& c, const vc::test::FakeRequest& r) {
        if (r.Id() == 7 && fake.RequestsWithId(7).size() == 1) c.Send(FakeTwsFrames::Position(position));
    });
    std::vector<vc::test::GroupMember> members = vc::test::GroupMembers();
    ASSERT_TRUE(vc::test::ConnectMembers(fake, members));
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});

    vc::core::connections::ConnectionStore connections(folder.Path() / "connections.json");
    for (const auto& member : members) {
        vc::core::connections::Connection profile;
        profile.Name = member.Profile;
        profile.Kind = vc::core::connections::ConnectionKind::Ibkr;
        profile.Host = "127.0.0.1";
        profile.Port = fake.Port();
        connections.Add(profile);
    }
    vc::core::copy::CopyGroupStore groups(folder.Path() / "copy_groups.json", 10);
    vc::core::copy::CopyGroup group;
    group.Name = "G";
    group.Master = "Casa";
    group.Slaves = std::make_shared<const std::vector<vc::core::copy::CopyLink>>(
        std::vector<vc::core::copy::CopyLink>{{"Socio", 1}});
    groups.Save({group});
    vc::core::panel::TradingDestinations destinations;
    destinations.Connections = &connections;
    destinations.Groups = &groups;
    auto links = std::make_shared<vc::test::panel::StubPanelLinks>();
    links->IbState.State = vc::core::panel::LinkState::Connected;
    links->IbState.Gateway = members[0].Link;
    links->IbState.Host = "127.0.0.1";
    links->IbState.Port = fake.Port();
    links->IbState.Account = "DU1";
    auto factory = std::make_shared<HeldSlaveContract>(members);
    auto journal = std::make_shared<vc::core::journal::TradeJournal>(std::nullopt);
    boost::asio::io_context io;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "MES";
    inputs.Ibkr = &connection;
    inputs.Destinations = &destinations;
    inputs.Journal = journal;
    inputs.TradingPanelSetup = [&](vc::app::trading::TradingPanelInputs& in) {
        in.Ui = io.get_executor();
        in.Links = links;
        in.Factory = factory;
    };
    {
        ChartWindow window(inputs);
        window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
        const auto pumpUntil = [&io](const std::function<bool()>& condition) {
            return vc::test::PumpUiAndIoUntil(io, condition);
        };
        auto& model = window.MainTradingPanel()->Model();
        std::vector<std::string> reported;
        model.ExecutionReported.connect([&](const ExecutionReport& report) { reported.push_back(report.ExecId); });
        const auto groupChoice = [&] {
            for (int i = 0; i < static_cast<int>(model.Choices().size()); ++i)
                if (model.Choices()[i].Group) return i;
            return -1;
        };
        ASSERT_TRUE(pumpUntil([&] { return groupChoice() >= 0; }));
        model.ChooseDestination(groupChoice());

        ASSERT_TRUE(pumpUntil([&] { return fake.RequestsWithId(7).size() >= 2 && factory->Lookups >= 2; }));
        factory->SlaveContract.SetValue({vc::test::MesConId, "MESZ6"});
        ASSERT_TRUE(pumpUntil([&] {
            return dynamic_cast<const vc::core::copy::GroupTradingSession*>(model.Session().get()) != nullptr;
        })) << model.View().Message;
        EXPECT_TRUE(pumpUntil([&] { return !reported.empty(); }));
        // Whatever the sessions raised before now has reached the panel once every actor has run this.
        auto ran = std::make_shared<std::atomic<int>>(0);
        for (const auto& member : members)
            member.FanOut->Post([ran](vc::core::brokers::IbOrderRouter&) { ++*ran; });
        ASSERT_TRUE(pumpUntil([&] { return *ran == 2; }));
        for (int i = 0; i < 100; ++i) {
            QCoreApplication::processEvents();
            io.restart();
            if (io.poll() == 0) break;
        }
        EXPECT_EQ(reported, std::vector<std::string>{fill.ExecId});
        const auto open = journal->PositionOf(true, "MES", model.AccountLabel());
        ASSERT_TRUE(open);
        EXPECT_EQ(open->Quantity, 1);
        EXPECT_EQ(open->AveragePrice, 5000.25);
        window.CloseConfirmed();
    }
    for (auto& member : members) member.Session.reset();
    for (auto& member : members) member.Link->Disconnect();
    gateway.reset();
}

// A bracketed buy at market on the simulated feed: the position and its exits in the panel, the
// window picture kept for looking at.
TEST(ChartWindowTradingPictureTest, BracketedBuyOnTheSimulatedFeed) {
    const vc::test::ThemedApplication theme;
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    boost::asio::io_context io;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "MES";
    inputs.Ibkr = &connection;
    inputs.TradingPanelSetup = [&io](vc::app::trading::TradingPanelInputs& in) { in.Ui = io.get_executor(); };
    auto window = std::make_unique<ChartWindow>(inputs);
    window->resize(1400, 800);
    window->ToggleTradingPanel();
    window->show();
    const auto until = [&io](auto condition) { return vc::test::PumpUiAndIoUntil(io, condition); };
    auto& model = window->MainTradingPanel()->Model();
    ASSERT_TRUE(until([&] {
        const auto latest = window->MainEngine().Latest();
        return latest && latest->Bid && latest->Ask && model.Session();
    }));
    window->MainTradingPanel()->StopBox()->setValue(20);
    window->MainTradingPanel()->TargetBox()->setValue(40);
    window->MainTradingPanel()->TriggerBox()->setValue(8);
    window->MainTradingPanel()->OffsetBox()->setValue(2);
    model.SendMarket(Side::Buy);
    ASSERT_TRUE(until([&] {
        const auto latest = model.Session()->Latest();
        return latest && latest->PositionQuantity == 1 && latest->Orders->size() == 2;
    }));
    EXPECT_TRUE(window->MainTradingPanel()->PositionLine()->text().startsWith("Posición: +1 @ "));
    // The repaint batcher's 250 ms and a frame painted after it.
    const auto painted = window->MainChart()->FramesPainted();
    until([&] { return window->MainChart()->FramesPainted() > painted + 1; });
    vc::test::KeepPicture(window->grab().toImage(), "chart-window-bracketed-buy.png");
    window->CloseConfirmed();
    window.reset();
}

// The text of a cell of a row of one of the left panel's lists (child 0 is the header).
QString LeftCell(vc::app::panel::LeftPanel* left, vc::app::panel::LeftPanel::List list, int row, int column) {
    QWidget* rows = left->ListOf(list);
    if (row >= rows->layout()->count()) return {};
    auto* box = qobject_cast<vc::app::panel::PanelBox*>(rows->layout()->itemAt(row)->widget());
    auto* grid = box ? qobject_cast<vc::app::panel::ColumnGrid*>(box->Child()) : nullptr;
    if (!grid || grid->CellsIn(column).empty()) return {};
    auto* cell = qobject_cast<vc::app::panel::CellLabel*>(grid->CellsIn(column).front());
    return cell ? cell->Text() : QString();
}

// One simulated position, one open result: frame after frame, the chart's position line, the
// trading panel and the left panel's account and position rows value it at the quote on screen.
TEST(ChartWindowOpenResultTest, TheChartThePanelAndTheLeftPanelReadOneOpenResult) {
    const vc::test::ThemedApplication theme;
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    boost::asio::io_context io;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "MES";
    inputs.Ibkr = &connection;
    inputs.IsMain = true;
    inputs.TradingPanelSetup = [&io](vc::app::trading::TradingPanelInputs& in) { in.Ui = io.get_executor(); };
    auto window = std::make_unique<ChartWindow>(inputs);
    window->resize(1400, 800);
    window->ToggleTradingPanel();
    window->show();
    const auto until = [&io](auto condition) { return vc::test::PumpUiAndIoUntil(io, condition); };
    vc::app::trading::TradingPanel* panel = window->MainTradingPanel();
    vc::app::panel::LeftPanel* left = window->LeftPanel();
    ASSERT_NE(left, nullptr);
    ASSERT_TRUE(TradeAtMarket(panel, window->MainEngine(), Side::Buy, until));
    const auto& session = panel->Model().Session();
    const auto traded = session->TradeInstrument();

    // Read once the frame is on screen, after the panel took its quote.
    std::vector<std::string> differences;
    int samples = 0;
    QObject::connect(window->MainChart(), &vc::app::chart::FootprintChartControl::FramePainted, window.get(), [&] {
        const auto shown = window->MainChart()->PaintedSnapshot();
        const auto position = session->Latest();
        if (!shown || !position || position->PositionQuantity == 0) return;
        const std::string line = vc::core::brokers::TradingLines::PositionLine(position->PositionQuantity,
                                                                                position->AveragePrice,
                                                                                traded.PointValue, shown->Bid,
                                                                                shown->Ask, traded.TickSize)
                                     .Badge.value_or("");
        const std::string result = panel->ResultLine()->text().toStdString();  // "Abierto: -5 ticks · -$6.25"
        const std::size_t dot = result.find(" · ");
        const std::size_t open = line.find(" (");
        if (dot == std::string::npos || open == std::string::npos) return;
        ++samples;
        const std::string ticks = result.substr(9, dot - 9);
        const std::string money = result.substr(dot + std::string(" · ").size());
        const std::string account = LeftCell(left, vc::app::panel::LeftPanel::Accounts, 1, 3).toStdString();
        const std::string row = LeftCell(left, vc::app::panel::LeftPanel::Positions, 1, 4).toStdString();
        if (line.substr(open) != " (" + ticks + ")" || account != money || row != money)
            differences.push_back("gráfico \"" + line + "\", panel \"" + result + "\", cuenta \"" + account +
                                  "\", posición \"" + row + "\"");
    });
    EXPECT_TRUE(until([&] { return samples >= 12; }));
    EXPECT_TRUE(differences.empty()) << differences.size() << " of " << samples << ", first: " << differences.front();
    vc::test::KeepPicture(window->grab().toImage(), "chart-window-open-result.png");
    window->resize(1280, 800);
    until([&] { return samples >= 16; });
    vc::test::KeepPicture(window->grab().toImage(), "chart-window-open-result-1280.png");
    window->CloseConfirmed();
    window.reset();
}

// Whether the chart's newest frame shows, for each of `starts`, exactly one trading label starting
// with it.
bool ShowsTradingLabels(const vc::app::chart::FootprintChartControl* chart,
                        std::initializer_list<std::string_view> starts) {
    using vc::core::rendering::FrameLabels;
    const FrameLabels labels = chart->Renderer().LastLabels();
    return std::all_of(starts.begin(), starts.end(), [&](std::string_view start) {
        return std::count_if(labels.All().begin(), labels.All().end(), [&](const FrameLabels::Label& label) {
                   return label.What == FrameLabels::Kind::Trading && label.Text.starts_with(start);
               }) == 1;
    });
}

// The y of a price's line in the chart's newest frame.
double LineYOf(const vc::app::chart::FootprintChartControl* chart, double price) {
    const auto& layout = *chart->LastLayout();
    return layout.PriceToTop(price) + layout.RowHeight / 2;
}

// The chart dragged until the line of `price` lies `at` px (± `within`) from the plot's top, each
// drag within the plot and followed by its frames (`until` runs the window until a condition holds).
template <class Until>
bool DragLineTo(vc::app::chart::FootprintChartControl* chart, double price, double at, const Until& until,
                double within = 5) {
    for (int drag = 0; drag < 8 && std::fabs(LineYOf(chart, price) - at) > within; ++drag) {
        // Within the plot: at most half its height a drag.
        const double half = chart->LastLayout()->PlotHeight / 2;
        const QPoint from(40, static_cast<int>(half));
        const QPoint to =
            from + QPoint(0, static_cast<int>(std::lround(std::clamp(at - LineYOf(chart, price), 10 - half, half - 10))));
        const std::int64_t painted = chart->FramesPainted();
        QTest::mousePress(chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(chart, to);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
        until([&] { return chart->FramesPainted() > painted + 1; });
    }
    return std::fabs(LineYOf(chart, price) - at) <= within;
}

// A position with its stop and target, and a buy limit far under the market whose planned target
// and break-even legs lie two ticks apart where the lower-timeframe inset shows, in a window with
// the trading panel and two oscillators: at each size, in every frame shown, the legs' labels stack
// clear of each other, the inset gives way to every trading label and the labels to the newest
// candle and the last price; with the position's line dragged just under the plot, over the RSI
// pane, its label gives way to a marker at the plot's edge instead of showing cut in half.
TEST(ChartWindowTradingLabelsTest, TradingLabelsStayInSightOfEachOtherAndOfTheLowerTimeframeInset) {
    using vc::core::rendering::FrameLabels;
    const vc::test::ThemedApplication theme;
    vc::test::TempFolder folder;
    auto preferences = vc::core::settings::Preferences{};
    preferences.LowerTimeframeWindow = true;
    const vc::test::FixtureWrites fixture;  // the test's own files
    vc::core::settings::PreferencesStore(folder.Path() / "preferences.json").Save(preferences);
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    boost::asio::io_context io;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.DataFolder = folder.Path();
    inputs.PreferencesFile = folder.Path() / "preferences.json";
    inputs.IndicatorsFile = folder.Path() / "indicators.json";
    inputs.SimulationSeed = 3;
    inputs.TradingPanelSetup = [&io](vc::app::trading::TradingPanelInputs& in) { in.Ui = io.get_executor(); };
    auto window = std::make_unique<ChartWindow>(inputs);
    window->resize(1280, 800);
    window->ToggleTradingPanel();
    window->show();
    const auto until = [&io](auto condition, seconds limit = seconds(20)) {
        return vc::test::PumpUiAndIoUntil(io, condition, limit);
    };
    auto* main = window->MainChart();
    auto* inset = window->LowerTimeframe();
    // Every frame from the first: two trading lines' labels or any text over another (the legend's
    // row among them), a trading label cut by the plot's edge or under the inset where it lies once
    // the frame shows.
    vc::test::FrameWatch watch(main, [&](const FrameLabels& labels) {
        return vc::test::FaultsAsShown(labels, vc::test::PlaceOver(main, inset),
                                       [](const auto&, const auto&) { return false; });
    });
    watch.SetContext("1280x800");
    const auto legends = window->AllLegends();
    Q_EMIT legends[0]->AddRequested(QStringLiteral("rsi"));
    Q_EMIT legends[0]->AddRequested(QStringLiteral("macd"));
    auto& model = window->MainTradingPanel()->Model();
    ASSERT_TRUE(until([&] {
        const auto latest = window->MainEngine().Latest();
        return latest && latest->Bid && latest->Ask && model.Session() && model.Session()->Armed();
    }));
    const auto latest = [&] { return model.Session() ? model.Session()->Latest() : nullptr; };
    const auto orders = [&] { return latest() && latest()->Orders ? latest()->Orders->size() : 0u; };
    window->MainTradingPanel()->BracketBox()->setChecked(true);
    window->MainTradingPanel()->StopBox()->setValue(200);
    window->MainTradingPanel()->TargetBox()->setValue(200);
    model.PlaceFromChart(Side::Buy, vc::core::brokers::OrderKind::Limit, *window->MainEngine().Latest()->Bid - 50);
    ASSERT_TRUE(until([&] { return orders() == 1 && !model.Plans().empty(); }));
    const std::int32_t entry = latest()->Orders->front().OrderId;
    model.SendMarket(Side::Buy);
    ASSERT_TRUE(until([&] { return latest() && latest()->PositionQuantity == 1 && orders() == 3; }));

    struct Size {
        int Width, Height;
        const char* Picture;
    };
    for (const Size size : {Size{1280, 800, "trading-labels-1280x800.png"}, Size{1100, 700, "trading-labels-1100x700.png"},
                            Size{1920, 1080, "trading-labels-1920x1080.png"}}) {
        SCOPED_TRACE(size.Picture);
        watch.SetContext(std::to_string(size.Width) + "x" + std::to_string(size.Height));
        window->resize(size.Width, size.Height);
        ASSERT_TRUE(until([&] {
            const auto& layout = main->LastLayout();
            return layout && layout->Width == main->width() && layout->Height == main->height() &&
                   layout->OscillatorPanels == 2;
        }));
        // The planned legs in the middle of the inset's own corner, 2 ticks apart.
        const auto& layout = *main->LastLayout();
        const double middle = (vc::app::chart::LowerTimeframeWindow::TopClearance + main->height() -
                               vc::app::chart::LowerTimeframeWindow::BottomMargin - layout.OscillatorHeight) / 2;
        const double price = vc::core::rendering::Crosshair::At(layout, layout.AxisLeft / 2, middle)->Price;
        model.SetPlanLeg(entry, "TP", true, price);
        model.SetPlanLeg(entry, "BE", true, price - 0.5);
        // The position and the planned legs in the newest frame, then a few frames more.
        const auto shown = [&] { return ShowsTradingLabels(main, {"Posición", "TP  ", "BE  "}); };
        EXPECT_TRUE(until(shown, seconds(10))) << "la posición y los tramos planeados no se ven";
        const int frames = watch.Frames();
        until([&] { return watch.Frames() >= frames + 4; });
        EXPECT_TRUE(shown()) << "la posición y los tramos planeados ya no se ven";
        for (const std::string& fault : watch.Faults()) ADD_FAILURE() << fault;
        ASSERT_TRUE(watch.Faults().empty());
        // Frames painted at this size in every chart, for the picture.
        std::vector<std::pair<vc::app::chart::FootprintChartControl*, std::int64_t>> painted;
        for (auto* chart : window->AllCharts()) painted.emplace_back(chart, chart->FramesPainted());
        if (inset->isVisible()) painted.emplace_back(inset->Chart(), inset->Chart()->FramesPainted());
        until([&] {
            return std::all_of(painted.begin(), painted.end(), [](const auto& p) { return p.first->FramesPainted() > p.second + 1; });
        });
        vc::test::KeepPicture(window->grab().toImage(), size.Picture);

        const auto lineY = [&] { return LineYOf(main, latest()->AveragePrice); };
        const auto dragLineTo = [&](double at) { return DragLineTo(main, latest()->AveragePrice, at, until); };
        // Near the plot's top, on the legend's row: the label shows clear of the legend.
        const auto legend = vc::test::PlaceOver(main, legends[0]);
        ASSERT_TRUE(legend);
        ASSERT_TRUE(dragLineTo(legend->Y + legend->Height / 2)) << lineY();
        EXPECT_TRUE(until([&] { return ShowsTradingLabels(main, {"Posición"}); }, seconds(10)))
            << "la posición en lo alto del gráfico sin su etiqueta";
        const int high = watch.Frames();
        until([&] { return watch.Frames() >= high + 4; });
        for (const std::string& fault : watch.Faults()) ADD_FAILURE() << fault;
        ASSERT_TRUE(watch.Faults().empty());
        vc::test::KeepPicture(window->grab().toImage(), (std::string("top-of-plot-") + size.Picture).c_str());
        // Just under the plot: 4 … 14 px.
        const auto under = [&] { return lineY() - main->LastLayout()->PlotHeight; };
        ASSERT_TRUE(dragLineTo(main->LastLayout()->PlotHeight + 9)) << under();
        const auto marked = [&] {
            return ShowsTradingLabels(main, {"↓ Posición"}) && !ShowsTradingLabels(main, {"Posición"});
        };
        EXPECT_TRUE(until(marked, seconds(10))) << "la posición bajo el gráfico sin su marca";
        const int dragged = watch.Frames();
        until([&] { return watch.Frames() >= dragged + 4; });
        for (const std::string& fault : watch.Faults()) ADD_FAILURE() << fault;
        ASSERT_TRUE(watch.Faults().empty());
        vc::test::KeepPicture(window->grab().toImage(), (std::string("off-plot-") + size.Picture).c_str());
        main->ResetView();
    }
    window->CloseConfirmed();
    window.reset();
}

// A long with its stop and target 200 ticks away (clear of the simulated walk while the test runs),
// the trading panel open, at 1280 × 800 and 1100 × 700 (and 1920 × 1080 for the pictures), older
// candles dragged into view: with the position's line on the legend's row its label lies on that
// line (at 1100 × 700, where the room beside the legend is too narrow, below the legend tied to its
// line); with the chart dragged until the position lies far above the view (and at 1280 × 800 far
// below it), every own line outside the view has its marker at that edge («↑ …» over the plot's
// top, «↓ …» under its foot).
TEST(ChartWindowTradingLabelsTest, EveryOwnLineOffTheViewIsMarkedAndALabelLiesOnItsLine) {
    using vc::core::rendering::FrameLabels;
    const vc::test::ThemedApplication theme;
    vc::test::TempFolder folder;
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    boost::asio::io_context io;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.PreferencesFile = folder.Path() / "preferences.json";
    inputs.IndicatorsFile = folder.Path() / "indicators.json";
    inputs.SimulationSeed = 5;
    inputs.TradingPanelSetup = [&io](vc::app::trading::TradingPanelInputs& in) { in.Ui = io.get_executor(); };
    auto window = std::make_unique<ChartWindow>(inputs);
    window->resize(1280, 800);
    window->ToggleTradingPanel();
    window->show();
    const auto until = [&io](auto condition) { return vc::test::PumpUiAndIoUntil(io, condition); };
    auto* main = window->MainChart();
    auto& model = window->MainTradingPanel()->Model();
    ASSERT_TRUE(until([&] {
        const auto latest = window->MainEngine().Latest();
        return latest && latest->Bid && latest->Ask && model.Session() && model.Session()->Armed();
    }));
    const auto latest = [&] { return model.Session()->Latest(); };
    window->MainTradingPanel()->BracketBox()->setChecked(true);
    window->MainTradingPanel()->StopBox()->setValue(200);
    window->MainTradingPanel()->TargetBox()->setValue(200);
    model.SendMarket(Side::Buy);
    ASSERT_TRUE(until([&] { return latest() && latest()->PositionQuantity == 1 && latest()->Orders->size() == 2; }));
    const double position = latest()->AveragePrice;

    // The markers of the newest frame at each edge against the own lines off the plot.
    const auto markedAsOff = [&](std::string& told) {
        const auto& layout = *main->LastLayout();
        int above = 0, below = 0, up = 0, down = 0;
        for (const auto& line : main->CurrentTradingLines()) {
            const double y = LineYOf(main, line.Price);
            above += y < 0;
            below += y > layout.PlotHeight;
        }
        const FrameLabels labels = main->Renderer().LastLabels();
        for (const FrameLabels::Label& label : labels.All()) {
            if (label.What != FrameLabels::Kind::Trading) continue;
            up += label.Text.starts_with("↑ ");
            down += label.Text.starts_with("↓ ");
        }
        told = "líneas encima " + std::to_string(above) + ", marcas ↑ " + std::to_string(up) + "; debajo " +
               std::to_string(below) + ", marcas ↓ " + std::to_string(down);
        return above + below > 0 && up == above && down == below;
    };
    // 1920 × 1080 for the pictures only: the label there meets no legend.
    std::vector<QSize> sizes{QSize(1280, 800), QSize(1100, 700)};
    if (vc::test::KeepingPictures()) sizes.insert(sizes.begin(), QSize(1920, 1080));
    for (const QSize size : sizes) {
        const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(name);
        window->resize(size);
        ASSERT_TRUE(until([&] { return main->LastLayout() && main->LastLayout()->Width == main->width(); }));
        const auto legend = vc::test::PlaceOver(main, window->AllLegends()[0]);
        ASSERT_TRUE(legend);
        // Older candles dragged into the view, the newest out of it: nothing the labels give way to.
        const QPoint from(40, static_cast<int>(main->LastLayout()->PlotHeight / 2));
        const QPoint to = from + QPoint(static_cast<int>(main->LastLayout()->AxisLeft * 0.6), 0);
        const std::int64_t painted = main->FramesPainted();
        QTest::mousePress(main, Qt::LeftButton, {}, from);
        QTest::mouseMove(main, to);
        QTest::mouseRelease(main, Qt::LeftButton, {}, to);
        until([&] { return main->FramesPainted() > painted + 1; });
        // Within a row of the legend's middle.
        ASSERT_TRUE(DragLineTo(main, position, legend->Y + legend->Height / 2, until,
                               std::max(5.0, main->LastLayout()->RowHeight)));
        // The position's label across its own line, or (no room beside the legend) tied to it by a
        // stroke of the line's colour just after the label, from the label to the line.
        std::string where;
        bool onItsLine = false;
        const auto shown = [&] {
            const double y = LineYOf(main, position);
            const FrameLabels labels = main->Renderer().LastLabels();
            for (const FrameLabels::Label& label : labels.All()) {
                if (label.What != FrameLabels::Kind::Trading || !label.Text.starts_with("Posición")) continue;
                where = "línea en " + std::to_string(y) + ", etiqueta de " + std::to_string(label.Rect.Y) + " a " +
                        std::to_string(label.Rect.Bottom());
                onItsLine = label.Rect.Y <= y && y <= label.Rect.Bottom();
                if (onItsLine) return true;
                QColor colour;
                for (const auto& line : main->CurrentTradingLines())
                    if (line.IsPosition()) colour = QColor(QString::fromStdString(line.Color));
                const QImage frame = main->Frame();
                const double middle = label.Rect.Y + label.Rect.Height / 2;
                int tied = 0;
                for (int row = static_cast<int>(std::min(middle, y)); row < static_cast<int>(std::max(middle, y)); ++row)
                    for (int x = static_cast<int>(label.Rect.Right()) + 1; x <= static_cast<int>(label.Rect.Right()) + 5; ++x) {
                        const QColor at = frame.pixelColor(x, row);
                        if (std::abs(at.red() - colour.red()) + std::abs(at.green() - colour.green()) +
                                std::abs(at.blue() - colour.blue()) < 60) {
                            ++tied;
                            break;
                        }
                    }
                where += ", unida por " + std::to_string(tied) + " px";
                return tied >= static_cast<int>(std::fabs(middle - y)) - 3;
            }
            where = "sin etiqueta de la posición";
            return false;
        };
        EXPECT_TRUE(until(shown)) << where;
        // Where the room beside the legend holds the label's own text, on its line.
        if (size.width() > 1100) EXPECT_TRUE(onItsLine) << where;
        vc::test::KeepPicture(window->grab().toImage(), ("position-label-on-its-line-" + name + ".png").c_str());

        std::string told;
        // Far below the view at one size.
        std::vector<double> offView{-150.0};
        if (size.width() == 1280) offView.push_back(main->LastLayout()->PlotHeight + 150);
        for (const double at : offView) {
            ASSERT_TRUE(DragLineTo(main, position, at, until, std::max(5.0, main->LastLayout()->RowHeight))) << at;
            EXPECT_TRUE(until([&] { return markedAsOff(told); })) << at << ": " << told;
            vc::test::KeepPicture(window->grab().toImage(),
                                  ("own-lines-off-the-view-" + std::string(at < 0 ? "above-" : "below-") + name + ".png").c_str());
        }
        main->ResetView();
    }
    window->CloseConfirmed();
    window.reset();
}

// A long position with its stop and target 200 ticks away (clear of the simulated walk while the
// test runs; the price axis squeezed to show them), in the window a new user opens (left panel,
// trading panel): at the default size and at 1280x800 the stop's and the target's labels ("Sell
// stop 1 @ … Riesgo …") are longer than the plot is wide, yet every trading label shows, whole,
// inside the plot and clear of the others.
TEST(ChartWindowTradingLabelsTest, LongTradingLabelsStayInsideANarrowPlot) {
    using vc::core::rendering::FrameLabels;
    const vc::test::ThemedApplication theme;
    vc::test::TempFolder folder;
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    boost::asio::io_context io;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.IsMain = true;
    inputs.DataFolder = folder.Path();
    inputs.SimulationSeed = 3;
    inputs.TradingPanelSetup = [&io](vc::app::trading::TradingPanelInputs& in) { in.Ui = io.get_executor(); };
    auto window = std::make_unique<ChartWindow>(inputs);
    window->resize(ChartWindow::DefaultWidth, ChartWindow::DefaultHeight);
    window->ToggleTradingPanel();
    window->show();
    const auto until = [&io](auto condition, seconds limit = seconds(20)) {
        return vc::test::PumpUiAndIoUntil(io, condition, limit);
    };
    auto& model = window->MainTradingPanel()->Model();
    ASSERT_TRUE(until([&] {
        const auto latest = window->MainEngine().Latest();
        return latest && latest->Bid && latest->Ask && model.Session() && model.Session()->Armed();
    }));
    const auto latest = [&] { return model.Session() ? model.Session()->Latest() : nullptr; };
    window->MainTradingPanel()->BracketBox()->setChecked(true);
    window->MainTradingPanel()->StopBox()->setValue(200);
    window->MainTradingPanel()->TargetBox()->setValue(200);
    model.SendMarket(Side::Buy);
    ASSERT_TRUE(until([&] {
        return latest() && latest()->PositionQuantity == 1 && latest()->Orders && latest()->Orders->size() == 2;
    }));

    auto* main = window->MainChart();
    // Every frame from here on: a trading label cut by the plot's edge, two texts over each other.
    vc::test::FrameWatch watch(main, [&](const FrameLabels& labels) {
        std::vector<std::string> found;
        for (const auto& [a, b] : labels.Overlaps()) found.push_back(labels.Describe({a, b}));
        for (const std::size_t i : labels.Cut())
            found.push_back("«" + labels.All()[i].Text + "» cortada por el borde del gráfico");
        return found;
    });
    watch.SetContext("1100x700");
    // Rows of half a pixel: 200 ticks are 100 px.
    vc::core::settings::ChartZoomState zoom = main->CaptureZoom();
    zoom.AutoFit = false;
    zoom.VerticalScale = 0.5 / (15 * zoom.Zoom);
    main->RestoreZoom(zoom);
    struct Size {
        int Width, Height;
        const char* Picture;
    };
    for (const Size size : {Size{1100, 700, "long-trading-labels-1100x700.png"},
                            Size{1280, 800, "long-trading-labels-1280x800.png"},
                            Size{1920, 1080, "long-trading-labels-1920x1080.png"}}) {
        SCOPED_TRACE(size.Picture);
        watch.SetContext(std::to_string(size.Width) + "x" + std::to_string(size.Height));
        window->resize(size.Width, size.Height);
        ASSERT_TRUE(until([&] {
            const auto& layout = main->LastLayout();
            return layout && layout->Width == main->width() && layout->Height == main->height();
        }));
        // The position, its stop and its target in the newest frame, then a few frames more.
        const auto shown = [&] { return ShowsTradingLabels(main, {"Posición", "Sell stop 1 @ ", "Sell limit 1 @ "}); };
        EXPECT_TRUE(until(shown, seconds(10))) << "la posición, su stop y su objetivo no se ven";
        const int frames = watch.Frames();
        until([&] { return watch.Frames() >= frames + 4; });
        EXPECT_TRUE(shown()) << "la posición, su stop y su objetivo ya no se ven";
        for (const std::string& fault : watch.Faults()) ADD_FAILURE() << fault;
        ASSERT_TRUE(watch.Faults().empty());
        vc::test::KeepPicture(window->grab().toImage(), size.Picture);
    }
    window->CloseConfirmed();
    window.reset();
}

// A flip of the cross-trading chip does not wait for the preferences file. The write is held at its
// temporary file, a pipe that nobody reads until the test lets it go (or 5 s have passed): the click
// returns meanwhile, every legend shows the new state and the panels trade the other contract.
// Once let go, the write fails on the pipe and says so on the window's notice line; the next flips
// are in the file when the closed window is gone.
TEST(ChartWindowCrossTradingSaveTest, TheChipsFlipGoesOnWhileThePreferencesFileIsHeld) {
    vc::test::TempFolder folder;
    const std::filesystem::path file = folder.Path() / "preferences.json";
    const std::filesystem::path held = folder.Path() / "preferences.json.tmp";
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    boost::asio::io_context io;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.PreferencesFile = file;
    inputs.TradingPanelSetup = [&io](vc::app::trading::TradingPanelInputs& in) { in.Ui = io.get_executor(); };
    auto window = std::make_unique<ChartWindow>(inputs);
    const auto until = [&io](auto condition) { return vc::test::PumpUiAndIoUntil(io, condition); };
    const auto traded = [&](vc::app::trading::TradingPanel* panel) {
        const auto& session = panel->Model().Session();
        return session ? session->TradeInstrument().Symbol : std::string();
    };
    const auto panels = window->AllTradingPanels();
    ASSERT_EQ(panels.size(), 3u);
    ASSERT_TRUE(until([&] { return traded(panels[0]) == "MES"; }));

    std::promise<void> letGo;
    std::atomic<bool> released{false};
    int reading = -1;  // the pipe's reading end, open until the write is over
    std::thread reader([&, told = letGo.get_future()] {
        told.wait_for(seconds(5));
        released = true;
        reading = ::open(held.c_str(), O_RDONLY | O_NONBLOCK);
    });
    window->AllLegends()[0]->CrossTradingButton()->click();
    EXPECT_FALSE(released) << "the click waited for the preferences file";
    EXPECT_FALSE(window->Preferences().CrossTrading);
    for (auto* legend : window->AllLegends())
        EXPECT_TRUE(legend->CrossTradingButton()->toolTip().startsWith("Cross-trading apagado"));
    EXPECT_TRUE(until([&] {
        return std::all_of(panels.begin(), panels.end(), [&](auto* panel) { return traded(panel) == "ES"; });
    }));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(window->NoticeText().startsWith("No se pudieron guardar las preferencias"));

    letGo.set_value();
    reader.join();
    EXPECT_TRUE(until([&] { return window->NoticeText().startsWith("No se pudieron guardar las preferencias: "); }))
        << window->NoticeText().toStdString();
    if (reading >= 0) ::close(reading);
    EXPECT_FALSE(std::filesystem::exists(held));

    window->ToggleCrossTrading();
    window->ToggleCrossTrading();
    EXPECT_FALSE(window->Preferences().CrossTrading);
    window->CloseConfirmed();
    window.reset();
    EXPECT_NE(vc::test::ReadAll(file).find("\"cross_trading\": false"), std::string::npos) << vc::test::ReadAll(file);
}

}  // namespace chart_window_trading_test
