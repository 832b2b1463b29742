/*
 * Exercises connection profiles: the rules that accept or refuse them, the texts of their kinds,
 * and the store that keeps them in connections.json. The rule tests work on plain lists, while the
 * store tests use a real file in a temporary folder and often open a second store on the same path
 * to see what a later run would load. Passing different password protectors shows what reaches the
 * file when a password can be sealed, cannot be sealed or cannot be opened. Where the log is
 * checked, it is configured first and shut down before it is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Connections/ArgumentError.h"
#include "Core/Connections/ConnectionKinds.h"
#include "Core/Connections/FormatError.h"
#include "Core/Connections/ConnectionRules.h"
#include "Core/Common/FileNotices.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Connections/DpapiPasswordProtector.h"
#include "Core/Connections/ProtectionUnavailableException.h"
#include "Core/Connections/UnavailablePasswordProtector.h"
#include "Support/FileText.h"
#include "Support/Saved.h"
#include "Support/FilesIn.h"
#include "Support/TempFolder.h"

using namespace vc::core::connections;
using vc::core::common::AppLog;
using vc::core::connections::ArgumentError;
using vc::core::common::KeyNotFoundError;
using vc::test::ReadSaved;
using vc::test::TempFolder;
using vc::test::WriteAll;

namespace {

// Passes validation under any free name. Kind keeps its default, which ToString shows as ibkr, and
// the port is a parameter so that the limits can be probed.
Connection Ib(std::string name, std::int32_t port = 4001) {
    Connection c;
    c.Name = std::move(name);
    c.Host = "192.168.1.10";
    c.Port = port;
    return c;
}

// Fills in every field the rules ask of this kind, so a test that spoils the address gets exactly
// one message.
Connection Rithmic(std::string name, std::string url = "wss://example.test:443") {
    Connection c;
    c.Name = std::move(name);
    c.Kind = ConnectionKind::Rithmic;
    c.RithmicGatewayName = "Test";
    c.RithmicUrl = std::move(url);
    c.RithmicSystem = "Rithmic Test";
    c.RithmicUser = "usuario";
    c.Password = "clave-123";
    return c;
}

// A protector that reverses the text, and refuses texts that do not start with "rev:".
class ReversingProtector final : public IPasswordProtector {
public:
    // "clave-123" becomes "rev:321-evalc", so a test can tell by eye whether the stored text went
    // through the protector.
    std::string Protect(std::string_view clear) override { return "rev:" + std::string(clear.rbegin(), clear.rend()); }
    std::string Unprotect(std::string_view stored) override {
        // substr accepts a text shorter than four characters, so an empty one is refused here
        // instead of being read past its end.
        if (stored.substr(0, 4) != "rev:") throw vc::core::connections::FormatError("no es un texto protegido");
        // The reversed walk stops four characters early and so leaves out the prefix:
        // "rev:321-evalc" gives "clave-123".
        return std::string(stored.rbegin(), stored.rend() - 4);
    }
};

// GoogleTest builds a new fixture object for each test, so every test starts in a folder of its
// own with no connections file.
class ConnectionStoreTest : public ::testing::Test {
protected:
    std::filesystem::path Path() const { return folder_ / "connections.json"; }
    // Reads the file instead of asking the store, so a change that stayed in memory fails the
    // test; text that is not JSON makes parse throw.
    nlohmann::json File() const { return nlohmann::json::parse(ReadSaved(Path())); }

    TempFolder folder_;
};

TEST(ConnectionRulesTest, MessagesComeInTheirOrder) {
    // The outer spaces are deliberate: "ibkr gateway" must still count as a duplicate, so names
    // are compared without case or surrounding blanks.
    const std::vector<std::string> existing = {"  IBKR Gateway ", "Cuenta"};
    struct Case {
        Connection Profile;
        std::vector<std::string> Messages;
    };
    // With every text left blank, this profile draws all five messages at once and so fixes their
    // order.
    Connection emptyRithmic;
    emptyRithmic.Kind = ConnectionKind::Rithmic;
    // Name, host and port are all valid here, so the refusal can come from the kind alone.
    Connection simulated = Ib("Demo");
    simulated.Kind = ConnectionKind::Simulated;
    Connection blankHost = Ib("Otra");
    blankHost.Host = "  ";
    const Case cases[] = {
        {Ib("Nueva"), {}},
        {Ib("ibkr gateway"), {"Ya existe una conexión llamada «ibkr gateway»."}},
        {Ib(" SIMULADO "), {"«Simulado» es un nombre reservado."}},
        {Ib("Otra", 0), {"El puerto debe estar entre 1 y 65535."}},
        {Ib("Otra", 65536), {"El puerto debe estar entre 1 y 65535."}},
        {Ib("Otra", 1), {}},
        {Ib("Otra", 65535), {}},
        {blankHost, {"Falta la IP o el nombre del equipo donde está el Gateway."}},
        {Rithmic("R", "https://x"), {"La dirección del servidor de Rithmic debe empezar por wss://"}},
        {Rithmic("R", "ws://x"), {"La dirección del servidor de Rithmic debe empezar por wss://"}},
        {Rithmic("R", "WSS://x"), {}},
        {emptyRithmic,
         {"Falta el nombre de la conexión.", "Falta la dirección del servidor de Rithmic.",
          "Falta el nombre del sistema (System) de Rithmic.", "Falta el usuario de Rithmic.",
          "Falta la contraseña de Rithmic."}},
        {simulated, {"La conexión simulada no se puede editar."}},
    };
    // The whole list is compared, so an extra message or a changed order fails as well as a
    // missing one.
    for (const Case& c : cases) EXPECT_EQ(ConnectionRules::Validate(c.Profile, existing), c.Messages) << c.Profile.ToString();
    try {
        ConnectionRules::ThrowIfInvalid(emptyRithmic, existing);
        // FAIL returns from the test, so a call that does not throw is reported here and never
        // reaches the catch.
        FAIL();
    } catch (const ArgumentError& e) {
        // The exception carries the same messages as Validate, in the same order, joined by single
        // spaces.
        EXPECT_EQ(std::string(e.what()),
                  "Falta el nombre de la conexión. Falta la dirección del servidor de Rithmic. Falta el nombre del "
                  "sistema (System) de Rithmic. Falta el usuario de Rithmic. Falta la contraseña de Rithmic.");
    }
}

TEST(ConnectionKindsTest, TextsAndSummaries) {
    EXPECT_EQ(ConnectionKinds::Parse("rithmic"), ConnectionKind::Rithmic);
    EXPECT_EQ(ConnectionKinds::Label(ConnectionKind::Simulated), "Simulado");
    try {
        // Capitals matter when a kind is read: "ibkr" is the spelling in the file and "Ibkr" is
        // refused, with the rejected text quoted in the message.
        ConnectionKinds::Parse("Ibkr");
        FAIL();
    } catch (const vc::core::connections::FormatError& e) {
        EXPECT_STREQ(e.what(), "Tipo de conexión desconocido: Ibkr");
    }
    EXPECT_EQ(Ib("Casa").ToString(), "Casa (ibkr) 192.168.1.10:4001");
    Connection r = Rithmic("R");
    EXPECT_EQ(r.ToString(), "R (rithmic) Test / Rithmic Test / usuario");
    // Without a gateway name the description falls back to the address, so the profile can still
    // be recognised.
    r.RithmicGatewayName.clear();
    EXPECT_EQ(r.Describe(), "wss://example.test:443 / Rithmic Test / usuario");
    Connection s;
    s.Kind = ConnectionKind::Simulated;
    EXPECT_EQ(s.Describe(), "datos simulados");
}

TEST_F(ConnectionStoreTest, WithoutAFileTheDefaultProfileIsWritten) {
    // Opening the store is enough to create the file; no Add or other change is needed.
    ConnectionStore store(Path());
    ASSERT_EQ(store.Connections().size(), 1u);
    EXPECT_EQ(store.Connections()[0], ConnectionStore::DefaultConnection());
    EXPECT_EQ(store.Connections()[0].Host, "localhost");
    EXPECT_EQ(store.Connections()[0].Port, 4002);
    EXPECT_EQ(store.LastUsed(), "IBKR Gateway");
    // Pins the exact text: key order, two-space indentation and no final newline. A profile
    // without a client id has no client_id key at all.
    EXPECT_EQ(ReadSaved(Path()),
              "{\n  \"version\": 1,\n  \"last_used\": \"IBKR Gateway\",\n  \"connections\": [\n    {\n      \"name\": "
              "\"IBKR Gateway\",\n      \"kind\": \"ibkr\",\n      \"host\": \"localhost\",\n      \"port\": 4002,\n   "
              "   \"rithmic_gateway_name\": \"\",\n      \"rithmic_url\": \"\",\n      \"rithmic_system\": \"\",\n    "
              "  \"rithmic_user\": \"\",\n      \"auto_connect\": false,\n      \"market_data_provider\": false,\n    "
              "  \"password_protected\": \"\"\n    }\n  ]\n}");
    // There was no earlier file to preserve, so writing the defaults makes no copy.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "connections.json.bak-original"));
}

TEST_F(ConnectionStoreTest, AnUnusableFileIsSetAsideAndTheDefaultsTakeOver) {
    TempFolder logs;
    AppLog::Configure(logs.Path());
    // In order: an unknown kind, a missing name, a port given as text, a root that is not an
    // object, broken JSON, a repeated key and a NUL byte. The last string is given its length, 28
    // (19 characters, the NUL and 8 more), because a plain literal would end at the NUL.
    for (const std::string& bad : std::vector<std::string>{R"({"connections": [{"name": "X", "kind": "tws"}]})", R"({"connections": [{"kind": "ibkr"}]})",
                                  R"({"connections": [{"name": "X", "kind": "ibkr", "port": "4001"}]})", "[]", "{nope",
                                  // A repeated list would drop the earlier profiles; a NUL byte ends no text.
                                  std::string(R"({"connections": [{"name": "Casa", "kind": "ibkr", "host": "h", "port": 4001}],)"
                                              R"( "connections": []})"),
                                  std::string("{\"connections\": []}\0{\"x\": 1}", 28)}) {
        // A new folder for each text keeps the file set aside by the previous round out of the
        // count below.
        const TempFolder folder;
        const auto path = folder / "connections.json";
        WriteAll(path, bad);
        ConnectionStore store(path);
        EXPECT_EQ(store.Names(), std::vector<std::string>{"IBKR Gateway"}) << bad;
        vc::test::AllSaved();
        const auto files = vc::test::FilesIn(folder.Path(), "connections.json");
        // One file is the new connections.json with the defaults, the other is the unusable one
        // under its new name. Taking files[1] relies on the shorter name being listed first.
        ASSERT_EQ(files.size(), 2u) << bad;
        const std::string aside = files[1];
        EXPECT_EQ(aside.rfind("connections.json.corrupt-", 0), 0u) << aside;
        // The copy must match byte for byte, including what follows the NUL, so nothing the user
        // had is lost.
        EXPECT_EQ(ReadSaved(folder / aside), bad);
    }
    AppLog::Shutdown();
    // CurrentFile still names the log after Shutdown, which is why it can be read here.
    EXPECT_NE(ReadSaved(*AppLog::CurrentFile()).find("está corrupto; se aparta y se parte de cero"), std::string::npos);
}

TEST_F(ConnectionStoreTest, NullMembersReadAsMissingAndKeysKeepTheirOrder) {
    // A null host becomes an empty text and a null last_used names nobody; neither makes the file
    // count as corrupt.
    WriteAll(Path(), R"({"last_used": null, "connections": [{"name": "Casa", "kind": "ibkr", "host": null,
        "port": 7497, "auto_connect": null}]})");
    ConnectionStore store(Path());
    ASSERT_EQ(store.Connections().size(), 1u);
    EXPECT_EQ(store.Connections()[0].Host, "");
    EXPECT_EQ(store.Connections()[0].Port, 7497);
    EXPECT_EQ(store.LastUsed(), "");
    // No profile is marked as last used and none connects by itself, so there is nothing to start
    // with.
    EXPECT_FALSE(store.InitialConnection());
}

TEST_F(ConnectionStoreTest, AProfileWithAPortOutOfRangeIsToldLeftOutAndWrittenBack) {
    WriteAll(Path(), R"({"last_used": "Mala", "connections": [{"name": "Mala", "kind": "ibkr", "host": "h",
        "port": -5, "auto_connect": true}, {"name": "Casa", "kind": "ibkr", "host": "h", "port": 7497}]})");
    // The mark is taken before the store opens, so Since returns just the notices that this load
    // caused.
    std::size_t mark = vc::core::common::FileNotices::Mark();
    ConnectionStore store(Path());
    EXPECT_EQ(store.Names(), std::vector<std::string>{"Casa"});
    EXPECT_FALSE(store.InitialConnection());  // the refused profile connects nowhere
    EXPECT_EQ(vc::core::common::FileNotices::Since(mark),
              std::vector<std::string>{"«connections.json»: la conexión «Mala» no se carga: el puerto -5 no está entre "
                                       "1 y 65535; se conserva en el fichero sin usarla."});
    // Adding a profile rewrites the whole file, which is the moment when a refused profile could
    // be lost.
    store.Add(Ib("Nueva"));
    const auto list = File()["connections"];
    ASSERT_EQ(list.size(), 3u);
    // Refused profiles go after the usable ones: Mala was first in the file and now follows Casa
    // and Nueva, with its port of -5 unchanged.
    EXPECT_EQ(list[2]["name"], "Mala");
    EXPECT_EQ(list[2]["port"], -5);
    // Loading the rewritten file refuses Mala again, so keeping it there does not bring it back
    // into use.
    EXPECT_EQ(ConnectionStore(Path()).Names(), (std::vector<std::string>{"Casa", "Nueva"}));
}

TEST_F(ConnectionStoreTest, AddValidatesTrimsAndKeepsOneMarketDataProvider) {
    ConnectionStore store(Path());
    vc::test::AllSaved();  // the default profile in the file
    int changes = 0;
    store.Changed.connect([&] { ++changes; });
    // Both names are taken, whatever their case: one by the default profile and one by the
    // reserved word. A refused Add must not raise Changed, as the count below shows.
    EXPECT_THROW(store.Add(Ib("ibkr GATEWAY")), ArgumentError);
    EXPECT_THROW(store.Add(Ib("SIMULADO")), ArgumentError);
    EXPECT_EQ(changes, 0);

    // The outer spaces are trimmed before the profile is stored, so it is listed as "Casa".
    Connection first = Ib("  Casa  ");
    first.MarketDataProvider = true;
    store.Add(first);
    Connection second = Ib("Oficina");
    second.MarketDataProvider = true;
    store.Add(second);
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"IBKR Gateway", "Casa", "Oficina"}));
    // Adding Oficina with the flag took it away from Casa, because at most one profile may provide
    // market data.
    EXPECT_FALSE(store.Find("casa")->MarketDataProvider);
    EXPECT_EQ(store.MarketDataProvider()->Name, "Oficina");
    store.SetMarketDataProvider("CASA", true);
    EXPECT_EQ(store.MarketDataProvider()->Name, "Casa");
    EXPECT_FALSE(store.Find("Oficina")->MarketDataProvider);
    // Two accepted adds and one SetMarketDataProvider make three. Clearing the flag on the other
    // profile belongs to the same change and raises no signal of its own.
    EXPECT_EQ(changes, 3);
    // Index 1 is Casa, since the default profile keeps index 0.
    EXPECT_EQ(File()["connections"][1]["market_data_provider"], true);
    EXPECT_THROW(store.SetMarketDataProvider("Nadie", true), KeyNotFoundError);
    // The first rewrite kept the file as it was; later saves leave that copy alone.
    EXPECT_NE(ReadSaved(folder_ / "connections.json.bak-original").find("IBKR Gateway"), std::string::npos);
    // Casa came with the first Add, so its absence shows that the copy was taken before that
    // rewrite.
    EXPECT_EQ(ReadSaved(folder_ / "connections.json.bak-original").find("Casa"), std::string::npos);
}

TEST_F(ConnectionStoreTest, RenamingAndRemovingTheLastUsed) {
    ConnectionStore store(Path());
    store.Add(Ib("Casa"));
    store.MarkUsed("Casa");
    EXPECT_EQ(File()["last_used"], "Casa");
    // Update looks up the old name and puts a whole new profile in its place. The last-used mark
    // follows the rename, or it would point to a name that no longer exists.
    store.Update("Casa", Ib("Hogar"));
    EXPECT_EQ(store.LastUsed(), "Hogar");
    EXPECT_THROW(store.Update("casa", Ib("X")), KeyNotFoundError);  // exact name
    EXPECT_THROW(store.Update("Hogar", Ib("ibkr gateway")), ArgumentError);
    store.Update("Hogar", Ib("Hogar", 4002));  // its own name is not a duplicate

    store.Remove("Hogar");
    // Removing the last-used profile hands the mark to the one that remains; when none remains it
    // becomes empty.
    EXPECT_EQ(store.LastUsed(), "IBKR Gateway");
    store.Remove("IBKR Gateway");
    EXPECT_EQ(store.LastUsed(), "");
    EXPECT_TRUE(store.Connections().empty());
    EXPECT_THROW(store.Remove("IBKR Gateway"), KeyNotFoundError);
    // An emptied list is saved as empty. The default profile is written when there is no file, not
    // when the list has no entries.
    EXPECT_EQ(ConnectionStore(Path()).Names().size(), 0u);
}

TEST_F(ConnectionStoreTest, TheInitialConnection) {
    ConnectionStore store(Path());
    Connection a = Ib("A");
    store.Add(a);
    // Adding A does not mark it as used, so the default profile still holds the mark.
    EXPECT_EQ(store.InitialConnection()->Name, "IBKR Gateway");  // the last used, without auto-connect
    Connection b = Ib("B");
    b.AutoConnect = true;
    store.Add(b);
    // B connects by itself, and that outweighs the last-used mark of IBKR Gateway.
    EXPECT_EQ(store.InitialConnection()->Name, "B");
    a.AutoConnect = true;
    store.Update("A", a);
    store.MarkUsed("A");
    // A and B now both connect by themselves; A is chosen, being the last used and also ahead of B
    // in the list.
    EXPECT_EQ(store.InitialConnection()->Name, "A");
}

TEST_F(ConnectionStoreTest, WithoutProtectionThePasswordIsNotStored) {
    TempFolder logs;
    AppLog::Configure(logs.Path());
    {
        // The inner block destroys this store before the file is read and opened again below.
        ConnectionStore store(Path(), std::make_shared<UnavailablePasswordProtector>());
        store.Add(Rithmic("R"));
        // The typed password stays usable in memory for this session even though it cannot be
        // saved.
        EXPECT_EQ(store.Find("R")->Password, "clave-123");
        // The answer is the reason to show the user, and the name is matched without case; nullopt
        // means there is nothing to report.
        EXPECT_EQ(store.PasswordNotStored("r"), "No hay llavero del sistema para guardarla cifrada");
        EXPECT_EQ(store.PasswordNotStored("IBKR Gateway"), std::nullopt);  // none was typed
    }
    EXPECT_EQ(File()["connections"][1]["password_protected"], "");
    EXPECT_EQ(ReadSaved(Path()).find("clave-123"), std::string::npos);
    // An empty stored field loads as an empty password, so the user has to type it again in the
    // next run.
    EXPECT_EQ(ConnectionStore(Path()).Find("R")->Password, "");
    AppLog::Shutdown();
    const std::string log = ReadSaved(*AppLog::CurrentFile());
    EXPECT_NE(log.find("La contraseña de «R» no se pudo cifrar y NO se guarda"), std::string::npos);
    // The warning names the profile, never the password itself.
    EXPECT_EQ(log.find("clave-123"), std::string::npos);
    // DPAPI belongs to Windows. Where it is absent, Protect must throw, not hand the text back
    // unsealed.
    EXPECT_THROW(DpapiPasswordProtector().Protect("x"), ProtectionUnavailableException);
}

TEST_F(ConnectionStoreTest, AStoredPasswordThatDoesNotOpenSurvivesUntilANewOneIsTyped) {
    {
        ConnectionStore store(Path(), std::make_shared<ReversingProtector>());
        store.Add(Rithmic("R"));
        EXPECT_EQ(store.PasswordNotStored("R"), std::nullopt);
    }
    EXPECT_EQ(File()["connections"][1]["password_protected"], "rev:321-evalc");
    // A second store with the same protector opens what the first one sealed, so the password
    // survives a restart.
    EXPECT_EQ(ConnectionStore(Path(), std::make_shared<ReversingProtector>()).Find("r")->Password, "clave-123");

    // This protector cannot open the stored text. The profile loads with an empty password, but
    // the sealed text has to be remembered.
    ConnectionStore locked(Path(), std::make_shared<UnavailablePasswordProtector>());
    EXPECT_EQ(locked.Find("R")->Password, "");
    // Changing another profile rewrites R too. Its sealed text must be carried over as it was, or
    // the empty password in memory would erase it.
    locked.Add(Ib("Otra"));
    EXPECT_EQ(File()["connections"][1]["password_protected"], "rev:321-evalc");
    locked.Remove("Otra");
    EXPECT_EQ(File()["connections"][1]["password_protected"], "rev:321-evalc");

    ConnectionStore reopened(Path(), std::make_shared<ReversingProtector>());
    Connection typed = *reopened.Find("R");
    // A newly typed password does replace the sealed text: "nueva" is stored as "rev:aveun".
    typed.Password = "nueva";
    reopened.Update("R", typed);
    EXPECT_EQ(File()["connections"][1]["password_protected"], "rev:aveun");
}

TEST_F(ConnectionStoreTest, AnInteractiveBrokersProfileKeepsItsOwnClientIdAndOlderProfilesHaveNone) {
    WriteAll(Path(), R"({"connections": [{"name": "Vieja", "kind": "ibkr", "host": "h", "port": 4002}]})");
    ConnectionStore store(Path());
    EXPECT_FALSE(store.Connections()[0].ClientId);
    Connection own = Ib("Oficina");
    own.ClientId = 0;  // a client id of its own, even 0
    store.Add(own);
    // Adding Oficina rewrote Vieja as well, and its missing id stayed missing: writing 0 would
    // have given it an id of its own.
    EXPECT_FALSE(File()["connections"][0].contains("client_id"));
    EXPECT_EQ(File()["connections"][1]["client_id"], 0);
    own.ClientId = 612340;
    store.Update("Oficina", own);
    const ConnectionStore reopened(Path());
    EXPECT_FALSE(reopened.Connections()[0].ClientId);
    EXPECT_EQ(reopened.Connections()[1].ClientId, 612340);
}

// A connection with client id n also opens links with n + 1 … n + 5: a new profile's id keeps
// clear of every other profile's range, and profiles whose ranges meet are named.
TEST(ConnectionRulesTest, ClientIdsOfInteractiveBrokersProfilesKeepTheirRangesApart) {
    constexpr std::int32_t saved = 487270;  // the connection's, used by a profile without its own
    // Without an id of its own this profile takes the saved one, so it occupies 487270 to 487275.
    Connection legacy = Ib("Vieja");
    Connection own = Ib("Casa");
    // Occupies 500000 to 500005.
    own.ClientId = 500000;
    Connection rithmic = Rithmic("R");
    rithmic.ClientId = 300000;  // never an Interactive Brokers client id
    const std::vector<Connection> profiles = {legacy, own, rithmic};
    // Stands in for the random draw: returns the ids in turn and then repeats the last one for
    // ever. The list must not be empty, because size() - 1 would wrap around.
    const auto scripted = [](std::vector<std::int32_t> ids) {
        return [ids, next = std::size_t{0}]() mutable { return ids[std::min(next++, ids.size() - 1)]; };
    };
    // The first four draws are refused: 487270 and 487275 lie in Vieja's range, 499995 reaches
    // 500000, and 500005 is Casa's last link. 300000 is accepted, although the Rithmic profile
    // holds it.
    EXPECT_EQ(ConnectionRules::FreeClientId(profiles, saved, scripted({487270, 487275, 499995, 500005, 300000})), 300000);
    // 487265 reaches 487270 and so touches Vieja's range; 487276 is the first id beyond it.
    EXPECT_EQ(ConnectionRules::FreeClientId(profiles, saved, scripted({487265, 487276})), 487276);
    // Nothing free among the draws: the first free multiple of 10 from 1000.
    Connection low = Ib("Baja");
    low.ClientId = 1003;
    // 1003 occupies 1003 to 1008. The draw keeps giving 1000, whose range ends at 1005 and
    // overlaps it, so the search moves on to 1010.
    EXPECT_EQ(ConnectionRules::FreeClientId(std::vector<Connection>{low}, saved, scripted({1000})), 1010);

    struct Case {
        std::int32_t Other;
        std::vector<std::string> Clashes;
    };
    // 500006 starts just past Casa's range, while 499995 ends exactly on 500000, and one shared id
    // is enough to clash. Equal ids get a message of their own. For Vieja the text shows the saved
    // id it borrows.
    const Case cases[] = {
        {500006, {}},
        {500000, {"«Casa» y «Otra» usan el mismo Client ID (500000)."}},
        {499995, {"«Casa» (Client ID 500000) y «Otra» (Client ID 499995) se solapan: cada conexión usa su Client ID y "
                  "los 5 siguientes."}},
        {487274, {"«Vieja» (Client ID 487270) y «Otra» (Client ID 487274) se solapan: cada conexión usa su Client ID y "
                  "los 5 siguientes."}},
    };
    for (const Case& c : cases) {
        Connection other = Ib("Otra");
        other.ClientId = c.Other;
        // The Rithmic profile stays in the list to show that it is never named in a clash.
        EXPECT_EQ(ConnectionRules::ClientIdClashes(std::vector<Connection>{legacy, own, rithmic, other}, saved), c.Clashes)
            << c.Other;
    }
    // Two profiles without their own both take the connection's.
    EXPECT_EQ(ConnectionRules::ClientIdClashes(std::vector<Connection>{legacy, Ib("Otra vieja")}, saved),
              std::vector<std::string>{"«Vieja» y «Otra vieja» usan el mismo Client ID (487270)."});
}

TEST_F(ConnectionStoreTest, NonAsciiTextIsWrittenAsItIs) {
    ConnectionStore store(Path());
    // The accented letter and the angle brackets must reach the file as typed, not as escape
    // sequences, so the user can read and edit it.
    store.Add(Ib("Cuenta España <1>"));
    EXPECT_NE(ReadSaved(Path()).find("\"Cuenta España <1>\""), std::string::npos);
    EXPECT_EQ(ConnectionStore(Path()).Names()[1], "Cuenta España <1>");
}

}  // namespace
