// The connections dialog's texts as tables over snapshots of the two services.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/Connections/ConnectionEditorValues.h"
#include "App/Connections/ConnectionStatusTexts.h"
#include "App/Connections/StatusColours.h"

namespace connection_status_texts_test {

using vc::app::connections::ColouredText;
using vc::app::connections::ConnectionEditorValues;
using vc::app::connections::ConnectionsSnapshot;
using vc::app::connections::ConnectionStatusTexts;
using vc::app::connections::StatusColours;
using vc::core::connections::Connection;
using vc::core::connections::ConnectionKind;
using vc::ibkr::TwsConnectionState;

// Also serves as the expected value in the editor tests, which compare whole profiles, so whatever
// is not set here has to stay at its default, the client id above all.
Connection Ib(std::string name, std::string host, int port) {
    Connection c;
    c.Name = std::move(name);
    c.Kind = ConnectionKind::Ibkr;
    c.Host = std::move(host);
    c.Port = port;
    return c;
}

// Host and port stay at their defaults, empty and 0, which the editor and template tests rely on.
Connection Rith(std::string name) {
    Connection c;
    c.Name = std::move(name);
    c.Kind = ConnectionKind::Rithmic;
    return c;
}

// The settings carry the endpoint that a profile is matched against. Rithmic is emplaced without a
// state, which gives a service that is present but idle; a default ConnectionsSnapshot has no
// Rithmic service at all, and the tests tell the two apart.
ConnectionsSnapshot IbOn(std::string host, int port, TwsConnectionState state = TwsConnectionState::Connected) {
    ConnectionsSnapshot s;
    s.Ibkr.State = state;
    s.Ibkr.Settings = {std::move(host), port, 4440, "", "CME"};
    s.Ibkr.Account = "DU111111";
    s.Ibkr.LinkToBrokerUp = true;
    s.Rithmic.emplace();
    return s;
}

// In the cases below state 0 reads as disconnected, 1 as connecting and 2 as connected. The
// route's text decides whether the account is told as simulated or real; nullopt leaves the
// identity unset, as it is before the account is known.
ConnectionsSnapshot RithmicOn(std::string name, int state, std::optional<std::string> route) {
    ConnectionsSnapshot s;
    s.Rithmic.emplace();
    s.Rithmic->State = state;
    s.Rithmic->ConnectionName = std::move(name);
    s.Rithmic->SystemName = "Rithmic Paper Trading";
    if (route) s.Rithmic->Identity = vc::rithmic::RithmicAccountIdentity{"ACC-1", "F", "I", {{"CME", *route, "enabled", true}}};
    return s;
}

TEST(ConnectionStatusTextsTest, TheConnectedTest) {
    // An Interactive Brokers profile is matched by endpoint, with the host compared without regard
    // to case, and its name plays no part: "a" never appears in the snapshot. A Rithmic profile is
    // matched by its name, where case does count. Either way the service must be fully connected,
    // so a matching profile that is still connecting gives false.
    const struct {
        const char* Name;
        Connection Profile;
        ConnectionsSnapshot Snapshot;
        bool Connected;
    } cases[] = {
        {"same host and port", Ib("a", "127.0.0.1", 4002), IbOn("127.0.0.1", 4002), true},
        {"host in another case", Ib("a", "LocalHost", 4002), IbOn("localhost", 4002), true},
        {"another port", Ib("a", "localhost", 4001), IbOn("localhost", 4002), false},
        {"another host", Ib("a", "10.0.0.5", 4002), IbOn("localhost", 4002), false},
        {"still connecting", Ib("a", "localhost", 4002), IbOn("localhost", 4002, TwsConnectionState::Connecting), false},
        {"Rithmic by exact name", Rith("Demo"), RithmicOn("Demo", 2, "Paper"), true},
        {"Rithmic name in another case", Rith("demo"), RithmicOn("Demo", 2, "Paper"), false},
        {"Rithmic connecting", Rith("Demo"), RithmicOn("Demo", 1, std::nullopt), false},
        {"without a Rithmic service", Rith("Demo"), ConnectionsSnapshot{}, false},
    };
    for (const auto& k : cases) EXPECT_EQ(ConnectionStatusTexts::IsConnected(k.Profile, k.Snapshot), k.Connected) << k.Name;
    // Host and port equal those of the live connection, so the kind alone can make the answer
    // false.
    Connection simulated = Ib("Sim", "localhost", 4002);
    simulated.Kind = ConnectionKind::Simulated;
    EXPECT_FALSE(ConnectionStatusTexts::IsConnected(simulated, IbOn("localhost", 4002)));
}

TEST(ConnectionStatusTextsTest, BusyWhileTheDialogConnectsOrEitherServiceIsConnecting) {
    EXPECT_FALSE(ConnectionStatusTexts::IsBusy(false, IbOn("h", 1)));
    // The dialog's own flag is enough by itself, even though the service in this snapshot is
    // already connected.
    EXPECT_TRUE(ConnectionStatusTexts::IsBusy(true, IbOn("h", 1)));
    EXPECT_TRUE(ConnectionStatusTexts::IsBusy(false, IbOn("h", 1, TwsConnectionState::Connecting)));
    EXPECT_TRUE(ConnectionStatusTexts::IsBusy(false, RithmicOn("Demo", 1, std::nullopt)));
    // Connected without an identity is not busy: the state decides, not whether the account is
    // known.
    EXPECT_FALSE(ConnectionStatusTexts::IsBusy(false, RithmicOn("Demo", 2, std::nullopt)));
    EXPECT_FALSE(ConnectionStatusTexts::IsBusy(false, ConnectionsSnapshot{}));
}

TEST(ConnectionStatusTextsTest, RowStateAndStatusTextOfAProfileInEveryState) {
    // The gateway answers but its link to the broker is down. The row still reads "Conectado", and
    // the status text is where the difference is told.
    ConnectionsSnapshot noBroker = IbOn("localhost", 4002);
    noBroker.Ibkr.LinkToBrokerUp = false;
    // A disconnected service with a LastError shows that error as the status; with none, as in "IB
    // never tried", the status is plain "Desconectada".
    ConnectionsSnapshot failed = IbOn("localhost", 4002, TwsConnectionState::Disconnected);
    failed.Ibkr.LastError = "No se pudo conectar con localhost:4002.";
    ConnectionsSnapshot rithmicFailed = RithmicOn("Demo", 0, std::nullopt);
    rithmicFailed.Rithmic->LastError = "Falta la contraseña";
    const Connection ib = Ib("IBKR", "localhost", 4002);
    const Connection rithmic = Rith("Demo");
    const ColouredText connected{"Conectado", StatusColours::Good};
    const ColouredText connecting{"Conectando…", StatusColours::Warning};
    const ColouredText disconnected{"Desconectado", StatusColours::Bad};
    const struct {
        const char* Name;
        // A reference is enough here: ib and rithmic outlive the table, and the temporary in "IB
        // connected elsewhere" lives as long as the array, because it is bound in aggregate
        // initialisation with braces.
        const Connection& Profile;
        ConnectionsSnapshot Snapshot;
        bool Busy;
        // Row and Status can disagree. With "IB connected while busy" the row keeps "Conectado"
        // while the status says "Conectando con el Gateway…", because the busy flag goes to
        // StatusText and not to RowState. In "Rithmic without identity" the account is blank,
        // hence the two spaces in the text, and it is told as REAL: simulation is claimed just for
        // a route known to be paper.
        ColouredText Row;
        std::string Status;
    } cases[] = {
        {"IB connected", ib, IbOn("localhost", 4002), false, connected, "Conectada · cuenta DU111111"},
        {"IB without the broker", ib, noBroker, false, connected,
         "Conectada al Gateway, pero sin conexión con IBKR (cuenta DU111111)"},
        {"IB connecting", ib, IbOn("localhost", 4002, TwsConnectionState::Connecting), true, connecting,
         "Conectando con el Gateway…"},
        {"IB connected while busy", ib, IbOn("localhost", 4002), true, connected, "Conectando con el Gateway…"},
        {"IB failed", ib, failed, false, disconnected, "No se pudo conectar con localhost:4002."},
        {"IB never tried", ib, IbOn("localhost", 4002, TwsConnectionState::Disconnected), false, disconnected,
         "Desconectada"},
        {"IB connected elsewhere", Ib("Otro", "10.0.0.5", 4002), IbOn("localhost", 4002), false, disconnected,
         "Desconectada"},
        {"Rithmic paper", rithmic, RithmicOn("Demo", 2, "Rithmic Paper"), false, connected,
         "Conectada · cuenta ACC-1 (simulación) · system Rithmic Paper Trading"},
        {"Rithmic real", rithmic, RithmicOn("Demo", 2, "Live"), false, connected,
         "Conectada · cuenta ACC-1 (REAL) · system Rithmic Paper Trading"},
        {"Rithmic without identity", rithmic, RithmicOn("Demo", 2, std::nullopt), false, connected,
         "Conectada · cuenta  (REAL) · system Rithmic Paper Trading"},
        {"Rithmic connecting", rithmic, RithmicOn("Demo", 1, std::nullopt), true, connecting, "Conectando con Rithmic…"},
        {"Rithmic failed", rithmic, rithmicFailed, false, disconnected, "Falta la contraseña"},
        {"Rithmic row while IB connects", rithmic, IbOn("h", 1, TwsConnectionState::Connecting), false, disconnected,
         "Desconectada"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(ConnectionStatusTexts::RowState(k.Profile, k.Snapshot), k.Row) << k.Name;
        EXPECT_EQ(ConnectionStatusTexts::StatusText(k.Profile, k.Snapshot, k.Busy), k.Status) << k.Name;
    }
}

TEST(ConnectionStatusTextsTest, TheMessageLogHoldsTheLastSixOfTheProfilesService) {
    ConnectionsSnapshot s = IbOn("h", 1);
    // Eight messages against a limit of six: 1 and 2 drop out, and 3 to 8 remain with the oldest
    // first.
    for (int i = 1; i <= 8; ++i) s.Ibkr.RecentMessages.push_back("ib " + std::to_string(i));
    // Writing through the optional is valid because IbOn has emplaced the Rithmic part.
    s.Rithmic->RecentMessages = {"r 1", "r 2"};
    EXPECT_EQ(ConnectionStatusTexts::MessageLog(Ib("a", "h", 1), s), "ib 3\nib 4\nib 5\nib 6\nib 7\nib 8");
    EXPECT_EQ(ConnectionStatusTexts::MessageLog(Rith("Demo"), s), "r 1\nr 2");
    EXPECT_EQ(ConnectionStatusTexts::MessageLog(Rith("Demo"), ConnectionsSnapshot{}), "");
}

TEST(ConnectionStatusTextsTest, NewNames) {
    // The bare name of the kind is tried first, then 2, 3 and so on, ignoring case. "IBKR" and
    // "ibkr 2" taken give "IBKR 3"; "ibkr" and "IBKR 3" taken give "IBKR 2", so a gap is filled
    // and the highest number is not what counts. "IBKR Gateway" does not block "IBKR", since whole
    // names are compared.
    const struct {
        ConnectionKind Kind;
        std::vector<std::string> Stored;
        std::string Name;
    } cases[] = {
        {ConnectionKind::Ibkr, {}, "IBKR"},
        {ConnectionKind::Ibkr, {"IBKR Gateway"}, "IBKR"},
        {ConnectionKind::Ibkr, {"IBKR", "ibkr 2"}, "IBKR 3"},
        {ConnectionKind::Ibkr, {"ibkr", "IBKR 3"}, "IBKR 2"},
        {ConnectionKind::Rithmic, {"IBKR", "RITHMIC"}, "Rithmic 2"},
    };
    for (const auto& k : cases) EXPECT_EQ(ConnectionStatusTexts::NewName(k.Kind, k.Stored), k.Name) << k.Name;
}

TEST(ConnectionStatusTextsTest, TheLivePortLine) {
    const ColouredText real{"Puerto de cuenta REAL: las órdenes que envíes serán reales.", StatusColours::Bad};
    const ColouredText paper{"Puerto de cuenta simulada (paper).", StatusColours::Muted};
    // Only the two paper ports read as paper; a live account may listen on any other port.
    for (int port : {4001, 7496, 1, 4003, 7495, 65535}) EXPECT_EQ(ConnectionStatusTexts::LivePortLine(port), real) << port;
    for (int port : {4002, 7497}) EXPECT_EQ(ConnectionStatusTexts::LivePortLine(port), paper) << port;
}

TEST(ConnectionStatusTextsTest, TheEditorIsFilledFromAProfileAndReadBack) {
    Connection saved = Rith("Demo");
    saved.RithmicGatewayName = "Test";
    saved.RithmicUrl = "wss://rituz00100.rithmic.com:443";
    saved.RithmicSystem = "Rithmic Test";
    saved.RithmicUser = "usuario";
    saved.Password = "guardada";
    saved.AutoConnect = true;
    // The second argument is the connection's current settings. They fill in what the profile
    // lacks, here the client id 990 and the account DU1, but not the port: the settings say 4001
    // and the editor shows 4002.
    const ConnectionEditorValues filled = ConnectionEditorValues::Of(saved, {"gw", 4001, 990, "DU1", "CME"});
    EXPECT_EQ(filled.Server, "Test");
    EXPECT_EQ(filled.Port, 4002);  // a Rithmic profile's port 0 shows as 4002
    EXPECT_EQ(filled.ClientId, "990");
    EXPECT_EQ(filled.Account, "DU1");
    // The saved password never reaches the box. This flag reports it instead, which lets Read take
    // an empty box as "unchanged".
    EXPECT_TRUE(filled.HasSavedPassword);
    EXPECT_EQ(filled.Password, "");
    // Whole equality also shows that the port 4002 and client id 990 put in for display are not
    // written into a Rithmic profile.
    EXPECT_EQ(filled.Read(ConnectionKind::Rithmic, saved), saved);  // nothing typed: the saved password stays

    ConnectionEditorValues typed = filled;
    typed.Name = "  Demo 2 ";
    // "Otro" stands for an address typed by hand, so the profile read back has no gateway name.
    typed.Server = "Otro";
    typed.Address = " wss://mio.example:443 ";
    typed.System = " S ";
    typed.User = " u ";
    // The spaces matter: the other text boxes are trimmed, but a password is kept exactly as
    // typed.
    typed.Password = " nueva ";
    typed.MarketDataProvider = true;
    // Built afresh and not copied from saved, so a gateway name left over from "Test" would break
    // the comparison.
    Connection expected = Rith("Demo 2");
    expected.RithmicUrl = "wss://mio.example:443";
    expected.RithmicSystem = "S";
    expected.RithmicUser = "u";
    expected.Password = " nueva ";
    expected.AutoConnect = true;
    expected.MarketDataProvider = true;
    EXPECT_EQ(typed.Read(ConnectionKind::Rithmic, saved), expected);
    // With the box empty and no stored profile passed to Read, there is nothing to fall back on.
    typed.Password.clear();
    EXPECT_EQ(typed.Read(ConnectionKind::Rithmic, std::nullopt).Password, "");  // a new profile has none saved

    EXPECT_EQ(ConnectionEditorValues::ServerChoiceOf("Chicago Area"), "Chicago Area");
    // A name outside the known servers, or an empty one, selects "Otro", so the box has a valid
    // choice whatever the profile holds.
    EXPECT_EQ(ConnectionEditorValues::ServerChoiceOf("Paris"), "Otro");
    EXPECT_EQ(ConnectionEditorValues::ServerChoiceOf(""), "Otro");

    ConnectionEditorValues ib = ConnectionEditorValues::Of(Ib("IBKR", "localhost", 7496), {"gw", 4001, 990, "", "CME"});
    ib.Host = " 10.0.0.5 ";
    ib.Address = "wss://x";  // the Rithmic fields are not read for Interactive Brokers
    // A profile without a client id of its own shows the connection's; saved, it keeps that one.
    Connection read = Ib("IBKR", "10.0.0.5", 7496);
    read.ClientId = 990;
    EXPECT_EQ(ib.Read(ConnectionKind::Ibkr, std::nullopt), read);
    // A blank box removes the profile's own client id instead of storing a default: the expected
    // profile has none.
    ib.ClientId = " ";
    EXPECT_EQ(ib.Read(ConnectionKind::Ibkr, std::nullopt), Ib("IBKR", "10.0.0.5", 7496));
    // A profile's own id wins over the connection's 990 when the editor is filled.
    read.ClientId = 612340;
    EXPECT_EQ(ConnectionEditorValues::Of(read, {"gw", 4001, 990, "", "CME"}).ClientId, "612340");
}

TEST(ConnectionStatusTextsTest, TemplatesAndTheClientIdBox) {
    const Connection ib = ConnectionEditorValues::Template(ConnectionKind::Ibkr, "IBKR 2");
    // Equality with Ib also requires that a template has no client id, so none is fixed by the
    // template itself.
    EXPECT_EQ(ib, Ib("IBKR 2", "localhost", 4002));
    const Connection rithmic = ConnectionEditorValues::Template(ConnectionKind::Rithmic, "Rithmic");
    EXPECT_EQ(rithmic.RithmicGatewayName, "Chicago Area");
    // The same address that the dialog fills in when "Chicago Area" is picked, so the template's
    // server and address agree.
    EXPECT_EQ(rithmic.RithmicUrl, "wss://rprotocol.rithmic.com:443");
    EXPECT_EQ(rithmic.Host, "");
    EXPECT_EQ(rithmic.Port, 0);
    EXPECT_FALSE(rithmic.AutoConnect || rithmic.MarketDataProvider);
    // An empty or blank box means 17, while "0" is a valid id and must not be taken for a missing
    // one.
    EXPECT_EQ(ConnectionEditorValues::ClientIdOf(""), 17);
    EXPECT_EQ(ConnectionEditorValues::ClientIdOf("  "), 17);
    EXPECT_EQ(ConnectionEditorValues::ClientIdOf("0"), 0);
    EXPECT_EQ(ConnectionEditorValues::ClientIdOf("999999"), 999999);
}

}  // namespace connection_status_texts_test
