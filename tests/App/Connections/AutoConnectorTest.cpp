// The connection of saved profiles at start-up: which profiles, the switch that turns it off, and
// what an attempt does with the service, the log and the last-used mark.

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "App/Connections/AutoConnector.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/RithmicConnection.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/RunAwaitable.h"
#include "Support/ScopedVariable.h"

using AutoConnectProfile = vc::core::connections::Connection;
using vc::core::connections::ConnectionKind;
using vc::app::connections::AutoConnector;
using vc::app::connections::IbkrConnection;
using vc::app::connections::RithmicConnection;
using vc::ibkr::TwsConnectionState;
using vc::test::Eventually;
using vc::test::FakeTwsGateway;
using namespace std::chrono_literals;
using vc::test::ScopedVariable;

namespace {

constexpr ConnectionKind Ibkr = ConnectionKind::Ibkr, Rithmic = ConnectionKind::Rithmic,
                         Simulated = ConnectionKind::Simulated;

// A saved profile with what auto-connect reads of it.
AutoConnectProfile AutoProfile(std::string name, ConnectionKind kind, std::string host, int port, bool autoConnect) {
    AutoConnectProfile p;
    p.Name = std::move(name);
    p.Kind = kind;
    p.Host = std::move(host);
    p.Port = port;
    p.AutoConnect = autoConnect;
    return p;
}

// The names markUsed was given.
struct UsedNames {
    // Guards names, since the marker may be called on another thread while the test polls All.
    std::mutex mutex;
    std::vector<std::string> names;
    // The callback captures this, so the UsedNames object must outlive every call made through it.
    AutoConnector::MarkUsed Marker() {
        return [this](const std::string& name) {
            std::lock_guard lock(mutex);
            names.push_back(name);
        };
    }
    // Returns a copy made under the lock, so the caller can compare it while further names arrive.
    std::vector<std::string> All() {
        std::lock_guard lock(mutex);
        return names;
    }
};

TEST(AutoConnectorTest, ChoosesTheFirstMarkedProfileOfEachBrokerKind) {
    const AutoConnectProfile home = AutoProfile("Casa", Ibkr, "10.0.0.5", 4001, true),
                             office = AutoProfile("Oficina", Ibkr, "10.0.0.6", 4001, true),
                             quiet = AutoProfile("Sin auto", Ibkr, "10.0.0.7", 4001, false),
                             sim = AutoProfile("Simulada", Simulated, "", 0, true), rithmic = AutoProfile("R", Rithmic, "", 0, true),
                             rithmic2 = AutoProfile("R2", Rithmic, "", 0, true);
    struct Case {
        const char* name;
        std::vector<AutoConnectProfile> stored;
        std::vector<AutoConnectProfile> chosen;
    };
    // The first case stores an unmarked profile ahead of the expected one, so Choose has to pass
    // over it instead of giving up on that kind. In the second, the Rithmic profile is stored
    // first and expected first: the result keeps the stored order, with the later profile of each
    // kind dropped.
    const Case cases[] = {
        {"two Interactive Brokers profiles: the first in stored order", {quiet, office, home}, {office}},
        {"one of each broker", {rithmic, home, rithmic2, office}, {rithmic, home}},
        {"a simulated profile is ignored", {sim}, {}},
        {"nothing marked", {quiet}, {}},
        {"no profiles", {}, {}},
    };
    // Compares whole profiles, not just names, so a chosen profile must come out with its host,
    // port and flags unchanged.
    for (const Case& c : cases) EXPECT_EQ(AutoConnector::Choose(c.stored), c.chosen) << c.name;
}

TEST(AutoConnectorTest, ConnectsTheProfileWithTheServicesClientIdAndMarksItUsed) {
    const ScopedVariable variable("QZV_NO_AUTOCONNECT", "0");  // any value but "1" leaves it on
    vc::test::CapturedLog log;
    FakeTwsGateway fake;
    IbkrConnection connection;
    RithmicConnection rithmic;
    // Read before Start, because connecting can replace the service's client id, as the next test
    // shows for a profile that has its own.
    const std::int32_t clientId = connection.Settings().ClientId;
    UsedNames used;
    // Of the three, "Casa" alone qualifies: "Sin auto" is not marked and "Simulada" has no broker
    // to connect to.
    AutoConnector::Start({AutoProfile("Sin auto", Ibkr, "10.0.0.9", 1, false), AutoProfile("Casa", Ibkr, "127.0.0.1", fake.Port(), true),
                          AutoProfile("Simulada", Simulated, "", 0, true)},
                         connection, rithmic, used.Marker());
    // Start does not wait for the attempt. The mark is the sign that it succeeded, so the checks
    // below it need no waits of their own.
    ASSERT_TRUE(Eventually([&] { return !used.All().empty(); }));
    EXPECT_EQ(used.All(), std::vector<std::string>{"Casa"});
    EXPECT_EQ(connection.State(), TwsConnectionState::Connected);
    EXPECT_EQ(fake.RequestsWithId(71).at(0).ClientId, clientId);
    EXPECT_EQ(connection.Settings().Exchange, "CME");
    EXPECT_TRUE(log.Contains("Conexion automatica al arrancar: Casa"));
    EXPECT_FALSE(log.Contains("Simulada"));
}

TEST(AutoConnectorTest, AProfileWithAClientIdOfItsOwnConnectsWithIt) {
    const ScopedVariable variable("QZV_NO_AUTOCONNECT", std::nullopt);
    FakeTwsGateway fake;
    IbkrConnection connection;
    RithmicConnection rithmic;
    AutoConnectProfile own = AutoProfile("Oficina", Ibkr, "127.0.0.1", fake.Port(), true);
    // Kept different from the service's id on purpose: with equal ids the test would pass even if
    // the profile's own were ignored.
    own.ClientId = connection.Settings().ClientId + 10;
    UsedNames used;
    AutoConnector::Start({own}, connection, rithmic, used.Marker());
    ASSERT_TRUE(Eventually([&] { return !used.All().empty(); }));
    EXPECT_EQ(fake.RequestsWithId(71).at(0).ClientId, *own.ClientId);
    // The profile's id is not just sent to the gateway, it also becomes the one in the service's
    // settings.
    EXPECT_EQ(connection.Settings().ClientId, *own.ClientId);
}

TEST(AutoConnectorTest, AFailedAttemptIsLoggedAndNotMarked) {
    const ScopedVariable variable("QZV_NO_AUTOCONNECT", std::nullopt);
    vc::test::CapturedLog log;
    // Kept in a variable because the expected log message below has to name the same port.
    const int refused = FakeTwsGateway::RefusedPort();
    IbkrConnection connection;
    RithmicConnection rithmic;
    UsedNames used;
    // Awaits ConnectAsync itself instead of calling Start, so the attempt is over when the checks
    // run and a missing mark cannot merely be a late one.
    vc::test::RunAwaitable(
        AutoConnector::ConnectAsync(connection, rithmic, AutoProfile("Casa", Ibkr, "127.0.0.1", refused, true), used.Marker()));
    EXPECT_TRUE(used.All().empty());
    EXPECT_TRUE(log.Contains(fmt::format("La conexion automatica con Casa fallo: No se pudo conectar con 127.0.0.1:{}.",
                                         refused)))
        << log.Text();
    // The spaces make the level match as a word of its own.
    EXPECT_NE(log.Text().find(" WARNING "), std::string::npos);
}

TEST(AutoConnectorTest, TheVariableSetToOneTurnsItOff) {
    const ScopedVariable variable("QZV_NO_AUTOCONNECT", "1");
    vc::test::CapturedLog log;
    FakeTwsGateway fake;
    IbkrConnection connection;
    RithmicConnection rithmic;
    // Both broker kinds are marked, so the variable has to hold back the two of them. The marker
    // can be empty because no attempt should get as far as calling it.
    AutoConnector::Start({AutoProfile("Casa", Ibkr, "127.0.0.1", fake.Port(), true), AutoProfile("R", Rithmic, "", 0, true)},
                         connection, rithmic, {});
    // Something that must not happen cannot be polled for, so an attempt started by mistake gets
    // 100 ms to reach the gateway before the checks.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fake.Handshakes().empty());
    EXPECT_EQ(connection.State(), TwsConnectionState::Disconnected);
    EXPECT_EQ(rithmic.State(), RithmicConnection::Disconnected);
    EXPECT_TRUE(log.Contains("Conexion automatica desactivada por QZV_NO_AUTOCONNECT=1"));
    EXPECT_FALSE(log.Contains("Conexion automatica al arrancar"));
}

}  // namespace
