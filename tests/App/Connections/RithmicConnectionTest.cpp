// The program's Rithmic connection over the loopback fake gateway: what a connect returns and
// publishes, its failures, the message list, and where the password never goes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <regex>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "App/Connections/RithmicConnection.h"
#include "Core/Common/WorkerPool.h"
#include "Rithmic/RithmicDataHub.h"
#include "Rithmic/RithmicTradingAccount.h"
#include "Rithmic/Rti/account_pnl_position_update.pb.h"
#include "Rithmic/Rti/request_login.pb.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/RunOnPool.h"

namespace rithmic_connection_test {

using namespace std::chrono_literals;
using vc::app::connections::RithmicConnection;
using vc::core::connections::Connection;
using vc::core::connections::ConnectionKind;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;

namespace {

// These numbers pick one of the gateway's sessions, both in the script's login answers and in the
// calls that count, drop or close sessions.
constexpr int Order = 2;
constexpr int Ticker = 1;
constexpr int History = 3;

// One connection wired to a loopback gateway with short timings. A test that needs another timing
// or a clean history builds its own connection on the same gateway.
class RithmicConnectionTest : public ::testing::Test {
protected:
    RithmicConnectionTest() : connection({loopback.Chooser(), LoopbackRithmic::ShortTiming()}) {
        // The handler is attached in the body, when the counter already exists although it is
        // declared last.
        connection.Changed.connect([this] { ++changes; });
    }
    // Waits for the release while every member is alive. The counter is destroyed before the
    // connection, so a change published after this point would write to a dead object.
    ~RithmicConnectionTest() override { RunOnPool(connection.DisposeAsync()); }

    // A new profile on each call, free to be altered. The blanks around the address, system and
    // user are deliberate: the connection has to remove them, as the Failures test checks in the
    // login it sends.
    Connection Profile() const {
        Connection profile = loopback.Profile();
        profile.RithmicUrl = " " + profile.RithmicUrl + " ";
        profile.RithmicSystem = " Rithmic Test ";
        profile.RithmicUser = " usuario ";
        return profile;
    }

    // Blocks until the connect ends. No value is success; otherwise it is the text meant for the
    // user.
    std::optional<std::string> Connect(Connection profile) { return RunOnPool(connection.ConnectAsync(std::move(profile))); }

    vc::test::CapturedLog log;
    // Must stay above the connection, whose constructor takes its chooser.
    LoopbackRithmic loopback;
    RithmicConnection connection;
    // Atomic because the connection works on pool threads while the test reads the count.
    std::atomic<int> changes{0};
};

TEST_F(RithmicConnectionTest, ConnectsTheAccountAndThenItsMarketData) {
    // The connect returns when the account and the market data are both there, so the lines below
    // read them without waiting.
    EXPECT_EQ(Connect(Profile()), std::nullopt);
    EXPECT_EQ(connection.State(), RithmicConnection::Connected);
    EXPECT_EQ(connection.ConnectionName(), "Demo");
    EXPECT_EQ(connection.LastError(), "");
    ASSERT_TRUE(connection.Account());
    ASSERT_TRUE(connection.DataHub());
    EXPECT_EQ(connection.Account()->Identity()->AccountId, "ACC-1");
    const auto messages = connection.RecentMessages();
    ASSERT_EQ(messages.size(), 1u);
    // The whole line must match: a time such as 09:30:00, two spaces, then the text.
    EXPECT_TRUE(std::regex_match(messages.front(), std::regex(R"(\d\d:\d\d:\d\d  Conectado a la cuenta ACC-1 de Rithmic \(simulación\))")))
        << messages.front();
    // A lower bound, so further notifications along the way do not break the test.
    EXPECT_GE(changes, 3);
    EXPECT_EQ(loopback.Gateway.Logins(Order), 1);
    EXPECT_EQ(loopback.Gateway.Logins(Ticker), 1);

    rti::AccountPnLPositionUpdate update;
    update.set_template_id(451);
    update.set_account_id("ACC-1");
    update.set_account_balance("5000");
    update.set_day_closed_pnl("12.5");
    // Sent on a session other than the three named above. It arrives on its own time, hence the
    // wait for the summary.
    loopback.Gateway.Send(4, update);
    ASSERT_TRUE(Eventually([&] { return connection.Summary().has_value(); }));
    // The texts "5000" and "12.5" become numbers. The update names no currency, so "USD" is filled
    // in, and the figure that was not sent stays empty.
    EXPECT_EQ(*connection.Summary(), (vc::rithmic::RithmicAccountSummary{5000, 12.5, "USD", std::nullopt}));

    RunOnPool(connection.DisconnectAsync());
    EXPECT_EQ(connection.State(), RithmicConnection::Disconnected);
    // One check for three: it fails if any of them survives the disconnect.
    EXPECT_FALSE(connection.Account() || connection.DataHub() || connection.Summary());
    EXPECT_EQ(connection.ConnectionName(), "");
}

TEST_F(RithmicConnectionTest, AnAccountWithARealRouteIsMarkedReal) {
    // One simulated and one live route for the same exchange: a single live route is enough to
    // mark the account as real.
    loopback.Gateway.Edit([](auto& s) { s.Routes = {{"CME", "Rithmic Paper", "enabled", true}, {"CME", "Live", "enabled", false}}; });
    EXPECT_EQ(Connect(Profile()), std::nullopt);
    EXPECT_TRUE(connection.RecentMessages().back().ends_with("  Conectado a la cuenta ACC-1 de Rithmic (REAL)"));
}

TEST_F(RithmicConnectionTest, Failures) {
    // An empty Profile or Script function leaves that side as it is. State holds the numeric
    // value: 0 for the failed connects and 2 for the connected ones, also when only the market
    // data failed.
    struct Case {
        const char* Name;
        std::function<void(Connection&)> Profile;
        std::function<void(FakeRithmicGateway::Script&)> Script;
        // No value means the connect succeeds. A refused history login still counts as success:
        // the account is kept, there is no data hub, and the message list tells why.
        std::optional<std::string> Result;
        int State;
        bool Hub;
        std::string Message;  // the last connection message, "" for none
    };
    const Case cases[] = {
        {"otro tipo", [](auto& p) { p.Kind = ConnectionKind::Ibkr; }, {}, "La conexión no es de Rithmic", 0, false, ""},
        {"sin contraseña", [](auto& p) { p.Password.clear(); }, {},
         "Falta la contraseña: edita la conexión y vuelve a escribirla", 0, false, ""},
        {"ws://", [](auto& p) { p.RithmicUrl = "ws://localhost:1"; }, {},
         "No se pudo conectar con Rithmic: La dirección del servidor de Rithmic debe empezar por wss://", 0, false, ""},
        {"órdenes rechazadas", {}, [](auto& s) { s.Logins[Order] = FakeRithmicGateway::Login::Error; },
         "No se pudo conectar con Rithmic: Rithmic devolvio un error: 3 | permission denied", 0, false, ""},
        {"sistema inexistente", [](auto& p) { p.RithmicSystem = "Nada"; }, {},
         "No se pudo conectar con Rithmic: El sistema «Nada» no existe en este servidor.", 0, false, ""},
        {"sin datos de mercado", {}, [](auto& s) { s.Logins[History] = FakeRithmicGateway::Login::Error; }, std::nullopt, 2, false,
         "Datos de Rithmic no disponibles: Rithmic devolvio un error: 3 | permission denied"},
        {"contraseña en blanco", [](auto& p) { p.Password = "   "; }, {}, std::nullopt, 2, true,
         "Conectado a la cuenta ACC-1 de Rithmic (simulación)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RunOnPool(connection.DisconnectAsync());
        loopback.Gateway.Edit([&](auto& s) {
            // Clears the answers set by the case before, or a refused login would carry over into
            // the next one.
            s = {};
            if (c.Script) c.Script(s);
        });
        // A new connection for each case, so the last error and the messages start empty.
        RithmicConnection fresh({loopback.Chooser(), LoopbackRithmic::ShortTiming()});
        Connection profile = Profile();
        if (c.Profile) c.Profile(profile);
        EXPECT_EQ(RunOnPool(fresh.ConnectAsync(profile)), c.Result);
        EXPECT_EQ(fresh.State(), c.State);
        EXPECT_EQ(static_cast<bool>(fresh.DataHub()), c.Hub);
        // Only attempts that went as far as failing are kept as the last error and logged. The
        // wrong kind and the missing password are returned to the caller and leave no trace in
        // LastError().
        const bool reported = c.Result && c.Result->starts_with("No se pudo");
        EXPECT_EQ(fresh.LastError(), reported ? *c.Result : "");
        const auto messages = fresh.RecentMessages();
        if (c.Message.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_FALSE(messages.empty());
            EXPECT_TRUE(messages.front().ends_with("  " + c.Message)) << messages.front();
        }
        if (reported) {
            EXPECT_TRUE(log.Contains("No se pudo conectar con Rithmic (Demo)"));
        }
        RunOnPool(fresh.DisposeAsync());
    }
    EXPECT_TRUE(log.Contains("Los datos de Rithmic (Demo) no están disponibles"));
    // Takes the latest login on the order session, so the case with the blank password has to stay
    // the last one in the table.
    const auto& blank = static_cast<const rti::RequestLogin&>(*loopback.Gateway.Received(Order, 10).back());
    // A password of three spaces goes out unchanged, while the user and the system lose the blanks
    // that Profile() puts around them.
    EXPECT_EQ(blank.password(), "   ");
    EXPECT_EQ(blank.user(), "usuario");
    EXPECT_EQ(blank.system_name(), "Rithmic Test");
}

TEST_F(RithmicConnectionTest, OneConnectAtATimeAndTheStateSaysConnecting) {
    // The login gets no answer, which holds the connection in the connecting state until the login
    // timeout ends it.
    loopback.Gateway.Edit([](auto& s) { s.Logins[Order] = FakeRithmicGateway::Login::Silence; });
    auto timing = LoopbackRithmic::ShortTiming();
    timing.LoginTimeout = 500ms;
    RithmicConnection slow({loopback.Chooser(), timing});
    // Started without waiting for it, since the second connect has to come while this one is
    // pending.
    auto first = boost::asio::co_spawn(vc::core::common::WorkerPool::Shared(), slow.ConnectAsync(Profile()),
                                       boost::asio::use_future);
    // Without this wait the second connect could get in first and the answers would be swapped.
    ASSERT_TRUE(Eventually([&] { return slow.State() == RithmicConnection::Connecting; }));
    EXPECT_EQ(RunOnPool(slow.ConnectAsync(Profile())), "Ya hay una conexión en curso");
    // get() waits for the 500 ms timeout, which reaches the user as a cancelled operation.
    EXPECT_EQ(first.get(), "No se pudo conectar con Rithmic: La operación fue cancelada.");
    EXPECT_EQ(slow.State(), RithmicConnection::Disconnected);
    RunOnPool(slow.DisposeAsync());
}

TEST_F(RithmicConnectionTest, AGatewayThatRefusesTheLoginOrLogsTheSessionOutStopsTheConnection) {
    struct Case {
        const char* Name;
        // What the gateway does to a connection that is up and running.
        std::function<void()> Lose;
        std::string Reason;
    };
    const Case cases[] = {
        {"órdenes: inicio rechazado al reconectar",
         [&] {
             // Before the sessions are dropped: the other way round, the reconnection could log in
             // before the refusal is in place.
             loopback.Gateway.Edit([](auto& s) { s.Logins[Order] = FakeRithmicGateway::Login::Error; });
             loopback.Gateway.DropSessions(Order);
         },
         "Rithmic rechazó el inicio de sesión (Rithmic devolvio un error: 3 | permission denied): no se reintenta "
         "para no bloquear la cuenta. Revisa el usuario y la contraseña y vuelve a conectar"},
        {"datos: sesión cerrada por otra",
         [&] {
             // The logout notice goes before the close, as it is what tells this case from a plain
             // lost link that would be reconnected.
             loopback.Gateway.SendForcedLogout(Ticker);
             loopback.Gateway.CloseSessions(Ticker);
         },
         "Rithmic cerró la sesión porque hay otra abierta con el mismo usuario: no se reconecta para no cerrar la "
         "otra. Vuelve a conectar cuando quieras"},
    };
    // Both cases use the same connection, so the second also shows that a stopped one can be
    // connected again by hand.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        loopback.Gateway.Edit([](auto& s) { s = {}; });
        ASSERT_EQ(Connect(Profile()), std::nullopt);
        // Taken after the connect, as the base for checking that no further login was accepted.
        const int orderLogins = loopback.Gateway.Logins(Order);
        c.Lose();
        // The reason is the last message once the release is done.
        ASSERT_TRUE(Eventually([&] { return connection.RecentMessages().back().ends_with("  " + c.Reason); }));
        EXPECT_EQ(connection.State(), RithmicConnection::Disconnected);
        EXPECT_EQ(connection.LastError(), c.Reason);
        EXPECT_FALSE(connection.Account());
        EXPECT_FALSE(connection.DataHub());
        // Nothing logs in again on its own.
        std::this_thread::sleep_for(3 * LoopbackRithmic::ShortTiming().ReconnectMaxDelay);
        EXPECT_EQ(loopback.Gateway.Logins(Order), orderLogins);
        // The loss hits one session, yet both must be closed, or the other would stay logged in
        // with nobody using it.
        EXPECT_EQ(loopback.Gateway.OpenSessions(Order) + loopback.Gateway.OpenSessions(Ticker), 0);
    }
}

TEST_F(RithmicConnectionTest, AtMostThirtyMessagesAreKept) {
    // One more than the list holds: the first message falls out and number 2 becomes the oldest,
    // at the front.
    for (int i = 1; i <= 31; ++i) connection.AddMessage("mensaje " + std::to_string(i));
    const auto messages = connection.RecentMessages();
    ASSERT_EQ(messages.size(), RithmicConnection::MaxMessages);
    EXPECT_TRUE(messages.front().ends_with("  mensaje 2"));
    EXPECT_TRUE(messages.back().ends_with("  mensaje 31"));
    // Each added message notifies once, including the one that pushes another out.
    EXPECT_EQ(changes, 31);
}

TEST_F(RithmicConnectionTest, ThePasswordIsNeverShownOrLogged) {
    const std::string password = LoopbackRithmic::Password;
    EXPECT_EQ(Connect(Profile()), std::nullopt);           // a connect
    loopback.Gateway.DropSessions(Ticker);                 // a reconnection
    // The reconnection has to be finished before the disconnect below, or its messages would not
    // be part of the check.
    ASSERT_TRUE(Eventually([&] {
        for (const auto& m : connection.RecentMessages())
            if (m.ends_with("Datos Demo reconectados")) return true;
        return false;
    }));
    RunOnPool(connection.DisconnectAsync());               // a disconnect
    loopback.Gateway.Edit([](auto& s) { s.Logins[Order] = FakeRithmicGateway::Login::Error; });
    EXPECT_TRUE(Connect(Profile()).has_value());           // a failed login

    // Gathers what a user could be shown: the last error, the credentials as text and every
    // message.
    std::string shown = connection.LastError() + RithmicConnection::CredentialsOf(Profile()).ToString();
    for (const auto& message : connection.RecentMessages()) shown += message;
    EXPECT_EQ(shown.find(password), std::string::npos) << shown;
    EXPECT_EQ(log.Text().find(password), std::string::npos);
    // Proves that the log did capture the failed login, so the search above was not made on an
    // empty text.
    EXPECT_NE(log.Text().find("No se pudo conectar con Rithmic (Demo)"), std::string::npos);
}

}  // namespace

}  // namespace rithmic_connection_test
