// The application with saved Rithmic profiles against the loopback fake gateway: the profile
// marked as market-data provider feeds the charts, and one marked for automatic connection is
// connected at start-up, the charts covered while it connects and uncovered early when it fails;
// marking a profile as provider while a simulated position is open asks first.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "App/App.h"
#include "App/Chart/LoadingShield.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/IbkrStatusBar.h"
#include "App/Connections/RithmicConnection.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Trading/TradingPanel.h"
#include "App/Panel/LeftPanel.h"
#include "App/Feeds/RithmicFeedDriver.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/AppLog.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Connections/KeyringPasswordProtector.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Rithmic/RithmicMarketData.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Rti/request_time_bar_replay.pb.h"
#include "Rithmic/Rti/response_time_bar_replay.pb.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/Pictures.h"
#include "Support/RunOnPool.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"

namespace app_connections_test {

namespace fs = std::filesystem;
using namespace std::chrono;
using vc::app::App;
using vc::app::ChartWindow;
using vc::app::connections::RithmicConnection;
using vc::app::feeds::ChartSource;
using vc::core::common::AppLog;
using vc::core::connections::Connection;
using vc::core::connections::ConnectionStore;
using vc::core::connections::KeyringPasswordProtector;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;
using vc::test::RunUntil;

namespace {

constexpr int Ticker = 1;
constexpr int Order = 2;
constexpr int MarketDataUpdate = 100;

// Five-minute bars over the window asked for, at most the last 100 of it.
std::vector<rti::ResponseTimeBarReplay> Bars(const rti::RequestTimeBarReplay& request) {
    const int seconds = request.bar_type_period() * 60;
    const int last = request.finish_index() - request.finish_index() % seconds;
    return vc::test::FakeRithmicGateway::MakeBars(100, last - 99 * seconds, seconds, 6800);
}

class AppConnectionsTest : public ::testing::Test {
protected:
    AppConnectionsTest()
        : data_(folder_.Path() / "VeltranoCharts"), passwords_(std::make_shared<KeyringPasswordProtector>(KeyringPasswordProtector::Key{7})) {
        fs::create_directories(data_);
        log_ = AppLog::Configure(data_ / "logs");
        vc::core::legal::LegalAcceptance(data_ / "legal_acceptance.json").AcceptTerms();
        loopback_.Gateway.Edit([](vc::test::FakeRithmicGateway::Script& s) { s.Bars = Bars; });
    }
    ~AppConnectionsTest() override {
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppLog::Shutdown();
    }

    // The loopback gateway's profile "Demo", saved with its password sealed (or, as without a
    // keyring, with none).
    void SaveDemo(bool autoConnect, bool provider, bool withPassword = true) {
        Connection demo = loopback_.Profile();
        demo.AutoConnect = autoConnect;
        demo.MarketDataProvider = provider;
        ConnectionStore(data_ / std::string(ConnectionStore::FileName), withPassword ? passwords_ : nullptr).Add(demo);
    }
    App& Start() {
        App::Overrides overrides;
        overrides.MakeRithmic = [this] {
            return std::make_unique<RithmicConnection>(RithmicConnection::Options{loopback_.Chooser(), timing_});
        };
        overrides.Passwords = passwords_;
        app_ = std::make_unique<App>(data_, nullptr, std::move(overrides));
        app_->StartApplication();
        // The windows are built over several turns of the event loop.
        EXPECT_TRUE(vc::test::RunUntil([&] { return app_->StartupDone(); }));
        return *app_;
    }
    std::string Log() const { return vc::test::ReadAll(log_); }
    // The log line that holds the text.
    std::string LineOf(const std::string& text) const {
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos) return line;
        return {};
    }

    vc::test::TempFolder folder_;
    fs::path data_;
    fs::path log_;
    std::shared_ptr<KeyringPasswordProtector> passwords_;
    LoopbackRithmic loopback_;
    vc::rithmic::RithmicTiming timing_ = LoopbackRithmic::ShortTiming();
    std::unique_ptr<App> app_;
};

TEST_F(AppConnectionsTest, TheRithmicProviderFeedsTheChartsUntilItIsNoLongerTheProvider) {
    SaveDemo(false, true);
    App& app = Start();
    ChartWindow* window = app.Windows().front();
    EXPECT_EQ(window->CurrentSource(), ChartSource::Rithmic);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("VeltranoCharts · ES · Rithmic"));
    ASSERT_TRUE(RunUntil([&] { return window->FeedStatus() == QStringLiteral("Esperando conexión con Rithmic (abre Conexiones)"); }));

    // Connected as from the connections dialog.
    ASSERT_EQ(RunOnPool(app.Rithmic().ConnectAsync(*app.Connections().Find("Demo"))), std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return window->MainEngine().Latest()->Candles.Count() >= 100; }));
    ASSERT_TRUE(RunUntil([&] { return window->FeedStatus() == QStringLiteral("Rithmic · ESZ5"); }));
    const double now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
    rti::LastTrade trade;
    trade.set_template_id(150);
    trade.set_symbol("ESZ5");
    trade.set_trade_price(6812.75);
    trade.set_trade_size(3);
    trade.set_ssboe(static_cast<int>(now));
    loopback_.Gateway.Send(Ticker, trade);
    ASSERT_TRUE(RunUntil([&] { return window->MainEngine().Latest()->LastPrice == std::optional(6812.75); }));
    EXPECT_TRUE(window->MainEngine().ReceivingLiveData());
    EXPECT_EQ(loopback_.Gateway.Received(Ticker, MarketDataUpdate).size(), 1u);

    // No longer the provider: the simulated ticks, and the Rithmic subscription is let go.
    app.Connections().SetMarketDataProvider("Demo", false);
    ASSERT_TRUE(RunUntil([&] { return window->CurrentSource() == ChartSource::Simulated; }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("VeltranoCharts · ES · Simulado"));
    EXPECT_EQ(window->FeedStatus(), QStringLiteral("● Simulado ES: emitiendo ticks"));
    EXPECT_FALSE(window->RithmicFeed()->LiveFeed());
    EXPECT_TRUE(RunUntil([&] { return loopback_.Gateway.Received(Ticker, MarketDataUpdate).size() == 2u; }));
}

TEST_F(AppConnectionsTest, ARithmicProfileMarkedForAutomaticConnectionIsConnectedAtStartUp) {
    SaveDemo(true, true);
    App& app = Start();
    ChartWindow* window = app.Windows().front();
    // The charts wait for the connection under the loading cover, not the simulated one.
    EXPECT_EQ(window->MainShield()->TitleText(), QStringLiteral("Cargando datos…"));
    ASSERT_TRUE(RunUntil([&] { return app.Rithmic().State() == RithmicConnection::Connected; }));
    ASSERT_TRUE(RunUntil([&] { return window->MainEngine().Latest()->Candles.Count() >= 100; }));
    EXPECT_TRUE(RunUntil([&] { return window->MainShield()->isHidden(); }));
    EXPECT_EQ(app.Rithmic().ConnectionName(), "Demo");
    EXPECT_TRUE(RunUntil([&] { return app.Connections().LastUsed() == "Demo"; }));
    EXPECT_NE(Log().find("Conexion automatica al arrancar: Demo"), std::string::npos);
    EXPECT_EQ(Log().find(LoopbackRithmic::Password), std::string::npos);
}

// The exit while the start's Rithmic connection is still opening, at each of its plants' logins in
// turn (each answered late): the teardown cancels the attempt and waits for it, so nothing of it
// outlives the application (it would report into a connection already gone) and no plant is left
// logged in at the gateway. Runs: QZV_EXIT_RUNS (4 by default, one per login).
TEST_F(AppConnectionsTest, AnExitWhileTheRithmicConnectionOpensCancelsTheAttemptAndWaitsForIt) {
    SaveDemo(true, true);
    loopback_.Gateway.Edit([](vc::test::FakeRithmicGateway::Script& s) { s.Delays[10] = milliseconds(150); });
    const char* wanted = std::getenv("QZV_EXIT_RUNS");
    const int runs = wanted ? std::max(1, std::atoi(wanted)) : 4;
    constexpr int Plants[] = {1, 2, 3, 4};
    const auto logins = [&] {
        std::size_t asked = 0;
        for (const int plant : Plants) asked += loopback_.Gateway.Received(plant, 10).size();
        return asked;
    };
    const auto open = [&] {
        int sessions = 0;
        for (const int plant : Plants) sessions += loopback_.Gateway.OpenSessions(plant);
        return sessions;
    };
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        const std::size_t before = logins();
        App& app = Start();
        // The (run % 4 + 1)-th login of this attempt has been asked for and is not answered yet.
        ASSERT_TRUE(RunUntil([&] { return logins() >= before + static_cast<std::size_t>(run % 4 + 1); }));
        ASSERT_EQ(app.Rithmic().State(), RithmicConnection::Connecting);
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(RunUntil([&] { return open() == 0; })) << open() << " sesiones abiertas";
    }
}

TEST_F(AppConnectionsTest, ARithmicProfileWithoutItsPasswordIsRefusedWithAWarning) {
    SaveDemo(true, false, false);
    App& app = Start();
    ChartWindow* window = app.Windows().front();
    const std::string refusal =
        "La conexion automatica con Demo fallo: Falta la contraseña: edita la conexión y vuelve a escribirla";
    ASSERT_TRUE(RunUntil([&] { return Log().find(refusal) != std::string::npos; })) << Log();
    EXPECT_NE(LineOf(refusal).find("WARNING"), std::string::npos);
    EXPECT_EQ(app.Rithmic().State(), RithmicConnection::Disconnected);
    EXPECT_EQ(loopback_.Gateway.Logins(Order), 0);
    EXPECT_NE(app.Connections().LastUsed(), "Demo");
    EXPECT_EQ(window->CurrentSource(), ChartSource::Simulated);
}

TEST_F(AppConnectionsTest, AStartUpConnectionThatFailsLiftsTheLoadingCoverAtOnce) {
    SaveDemo(true, true);
    loopback_.Gateway.Edit([](vc::test::FakeRithmicGateway::Script& s) {
        s.Logins[Order] = vc::test::FakeRithmicGateway::Login::Silence;
    });
    timing_.LoginTimeout = milliseconds(1500);
    App& app = Start();
    ChartWindow* window = app.Windows().front();
    ASSERT_TRUE(RunUntil([&] { return app.Rithmic().State() == RithmicConnection::Connecting; }));
    // Cached bars or not, the cover stays while the connection is under way.
    RunUntil([] { return false; }, milliseconds(300));
    ASSERT_EQ(app.Rithmic().State(), RithmicConnection::Connecting);
    EXPECT_TRUE(window->MainShield()->State().IsCovering());
    EXPECT_EQ(window->MainShield()->TitleText(), QStringLiteral("Cargando datos…"));

    ASSERT_TRUE(RunUntil([&] { return !window->MainShield()->State().IsCovering(); }));
    EXPECT_EQ(app.Rithmic().State(), RithmicConnection::Disconnected);
    EXPECT_TRUE(window->MainShield()->isHidden());
    EXPECT_NE(Log().find("La conexion automatica con Demo fallo: No se pudo conectar con Rithmic"), std::string::npos);
}

// A gateway of a version of the API the program does not speak: the status bar and the alerts
// say which it speaks, which the program needs and what to do, and nothing hints that it is off.
TEST_F(AppConnectionsTest, AGatewayOfAnotherApiVersionIsToldWithWhatToDo) {
    vc::test::FakeTwsGateway gateway({.ServerVersion = 150});
    Connection ib;
    ib.Name = "Gateway";
    ib.Kind = vc::core::connections::ConnectionKind::Ibkr;
    ib.Host = "127.0.0.1";
    ib.Port = gateway.Port();
    ib.ClientId = 4440;
    ib.AutoConnect = true;
    ConnectionStore(data_ / std::string(ConnectionStore::FileName), passwords_).Add(ib);
    App& app = Start();
    ChartWindow* window = app.Windows().front();
    const QString bar = QStringLiteral("IBKR · Gateway con API 150; se necesita 197–200: actualiza TWS o IB Gateway");
    ASSERT_TRUE(RunUntil([&] { return window->StatusBar()->IbkrText()->text() == bar; }))
        << window->StatusBar()->IbkrText()->text().toStdString();
    const std::string told = "El IB Gateway habla la versión 150 del API y esta aplicación necesita de la 197 a la "
                             "200: actualiza TWS o IB Gateway";
    EXPECT_EQ(app.Ibkr().LastError(), told);
    const auto alerts = [&] {
        QStringList texts;
        for (const QLabel* label : window->LeftPanel()->ListOf(vc::app::panel::LeftPanel::Alerts)->findChildren<QLabel*>())
            texts << label->text();
        return texts.join('\n').toStdString();
    };
    ASSERT_TRUE(RunUntil([&] { return alerts().find("IBKR: " + told) != std::string::npos; })) << alerts();
    EXPECT_EQ(app.Alerts().Entries().size(), 1u);
    EXPECT_EQ(Log().find("encendido"), std::string::npos);
    EXPECT_NE(Log().find("La conexion automatica con Gateway fallo: " + told), std::string::npos);
    for (const auto& [width, height] : {std::pair{1920, 1080}, {1280, 800}, {1100, 700}}) {
        window->resize(width, height);
        RunUntil([] { return false; }, milliseconds(100));
        vc::test::KeepPicture(window->grab().toImage(), fmt::format("api-version-{}.png", width).c_str());
    }
}

// The main panel trades where the window's data comes from: marking a profile as market-data
// provider would end its simulated session. Cancelled, the chart takes the provider's data and the
// panel keeps its session, position and exits (and no longer follows the source); confirmed, the
// position is closed at market into the journal and the panel goes to the provider.
class AppProviderGuardTest : public AppConnectionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AppProviderGuardTest, MarkingTheMarketDataProviderAsksBeforeItEndsASimulatedPosition) {
    const bool confirm = GetParam();
    SaveDemo(false, false);
    App& app = Start();
    ChartWindow* window = app.Windows().front();
    vc::core::panel::TradingPanelModel& model = window->MainTradingPanel()->Model();
    const auto latest = [&] { return model.Session() ? model.Session()->Latest() : nullptr; };
    ASSERT_TRUE(RunUntil([&] {
        const auto chart = window->MainEngine().Latest();
        return model.Session() && model.Session()->TradeInstrument().Symbol == "MES" && model.Session()->Armed() &&
               !model.Busy() && chart && chart->Bid && chart->Ask;
    }));
    vc::core::panel::PanelInputs in = model.Inputs();
    in.Bracket = true;
    in.StopTicks = 40;
    in.TargetTicks = 80;
    model.SetInputs(in);
    model.SendMarket(vc::core::brokers::Side::Buy);
    ASSERT_TRUE(RunUntil([&] { return latest() && latest()->PositionQuantity == 1 && latest()->Orders->size() == 2; }));
    const auto session = model.Session();
    const auto journal = app.Journal();
    ASSERT_TRUE(journal->Trades().empty());
    const auto questions = [&] {
        int shown = 0;
        for (const vc::app::ConfirmDialog* dialog : window->findChildren<vc::app::ConfirmDialog*>())
            shown += dialog->isVisible() ? 1 : 0;
        return shown;
    };
    const auto question = [&] { return window->findChild<vc::app::ConfirmDialog*>(); };

    app.Connections().SetMarketDataProvider("Demo", true);
    ASSERT_TRUE(RunUntil([&] { return questions() == 1; }));
    EXPECT_EQ(question()->windowTitle(), "Posición abierta");
    const std::string text = question()->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text().toStdString();
    EXPECT_TRUE(text.starts_with("Esta ventana pasará a operar MES en Rithmic y deja en SIMULADO · MES:\n  · "
                                 "Posición: +1 @ "))
        << text;
    EXPECT_NE(text.find("la posición se cierra a mercado"), std::string::npos) << text;
    EXPECT_EQ(window->CurrentSource(), ChartSource::Simulated);
    // Changes of the provider while the question is up wait for its answer: no second question.
    app.Connections().SetMarketDataProvider("Demo", false);
    app.Connections().SetMarketDataProvider("Demo", true);
    RunUntil([] { return false; }, milliseconds(100));
    EXPECT_EQ(questions(), 1);
    (confirm ? question()->ActionButton() : question()->CancelButton())->click();

    if (!confirm) {
        ASSERT_TRUE(RunUntil([&] { return window->CurrentSource() == ChartSource::Rithmic; }));
        RunUntil([] { return false; }, milliseconds(100));
        EXPECT_EQ(model.Session(), session);
        ASSERT_TRUE(latest());
        EXPECT_EQ(latest()->PositionQuantity, 1);
        EXPECT_EQ(latest()->Orders->size(), 2u);
        EXPECT_TRUE(journal->Trades().empty());
        EXPECT_FALSE(model.FollowsChartSource());
        EXPECT_EQ(window->MainTradingPanel()->Selector()->currentText(), QStringLiteral("Simulado"));
        // The panel stays with its session when the provider goes again.
        app.Connections().SetMarketDataProvider("Demo", false);
        ASSERT_TRUE(RunUntil([&] { return window->CurrentSource() == ChartSource::Simulated; }));
        RunUntil([] { return false; }, milliseconds(100));
        EXPECT_EQ(questions(), 0);
        EXPECT_EQ(model.Session(), session);
        return;
    }
    ASSERT_TRUE(RunUntil([&] { return journal->Trades().size() == 1 && !model.Session(); }))
        << journal->Trades().size();
    EXPECT_TRUE(journal->Trades().front().IsBuy) << "the long, closed at market";
    EXPECT_EQ(journal->Trades().front().Quantity, 1);
    EXPECT_EQ(journal->Trades().front().TradedSymbol, "MES");
    EXPECT_EQ(window->CurrentSource(), ChartSource::Rithmic);
    EXPECT_TRUE(model.FollowsChartSource());
    EXPECT_EQ(model.Destination(), vc::core::panel::DestinationKind::Rithmic);
    EXPECT_EQ(questions(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, AppProviderGuardTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Confirmed" : "Cancelled"; });

}  // namespace

}  // namespace app_connections_test
