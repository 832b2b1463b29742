// The connections dialog over the real services: the Interactive Brokers connection against the
// loopback gateway, the Rithmic connection against the loopback TLS gateway, the profile store in
// a temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QWidgetAction>

#include "App/Connections/ConnectionsDialog.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/RithmicConnection.h"
#include "Rithmic/RithmicPlant.h"
#include "Core/Connections/ConnectionStore.h"
#include "Rithmic/RithmicTradingAccount.h"
#include "Support/CapturedLog.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/Pictures.h"
#include "Support/RunOnPool.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace connections_dialog_test {

using namespace std::chrono_literals;
using vc::app::connections::ConnectionsDialog;
using vc::app::connections::IbkrConnection;
using vc::app::connections::RithmicConnection;
using vc::core::connections::Connection;
using vc::core::connections::ConnectionKind;
using vc::core::connections::ConnectionStore;
using vc::test::FakeTwsGateway;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;
using vc::test::RunUntil;

// A ceiling for slow machines, not a delay: the waits end as soon as their condition holds.
constexpr auto Limit = 20s;

Connection IbProfile(std::string name, int port) {
    Connection c;
    c.Name = std::move(name);
    c.Kind = ConnectionKind::Ibkr;
    c.Host = "127.0.0.1";
    c.Port = port;
    return c;
}

// Gives each test real services over loopback gateways and a store in a folder of its own. The new
// store already holds one profile, "IBKR Gateway", so the row and profile counts in the tests
// include it; the dialog adds the simulated row by itself, without a stored profile.
class ConnectionsDialogTest : public ::testing::Test {
protected:
    // The short times keep failing attempts brief enough for a test. Members are initialised in
    // the order of their declaration, whatever the order written here.
    ConnectionsDialogTest()
        : store(folder / "connections.json"),
          ibkr(folder / "connection.json", {20ms, 1h, 1500ms}),
          rithmic({loopback.Chooser(), LoopbackRithmic::ShortTiming()}) {}
    // Both services are stopped while the members they use still exist. The Rithmic one ends
    // asynchronously, so its end is waited for on the pool. Deferred deletions are delivered last,
    // because no event loop will run them after the test.
    ~ConnectionsDialogTest() override {
        ibkr.Dispose();
        RunOnPool(rithmic.DisposeAsync());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An unknown name fails the test but still returns a row, so the caller gets a valid
    // reference. The simulated row is in the list even with no stored profiles, which keeps
    // front() valid. The reference points into the dialog's rows, so look the row up again after
    // anything that may rebuild them.
    const ConnectionsDialog::Row& RowOf(const ConnectionsDialog& dialog, const std::string& name) {
        for (const auto& row : dialog.Rows())
            if (row.Name == QString::fromStdString(name)) return row;
        ADD_FAILURE() << "no row " << name;
        return dialog.Rows().front();
    }

    // The confirm button sits inside the menu through a QWidgetAction, so it has to be reached as
    // that action's default widget; triggering a menu action would not click it. Returns null if
    // no removal has been asked for or the menu holds no such widget.
    static QPushButton* FlyoutButton(const ConnectionsDialog& dialog) {
        if (!dialog.RemoveFlyout()) return nullptr;
        for (QAction* action : dialog.RemoveFlyout()->actions())
            if (auto* widget = qobject_cast<QWidgetAction*>(action))
                return qobject_cast<QPushButton*>(widget->defaultWidget());
        return nullptr;
    }

    // Binary mode avoids line-end translation, so two readings compare byte for byte. A file that
    // does not exist reads as an empty string.
    std::string FileText() const {
        std::ifstream in(folder / "connections.json", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The order of these members matters: folder comes before store and ibkr, which keep files in
    // it, and loopback before rithmic, which is built from it. Destruction runs backwards, so the
    // users go first and the log last.
    vc::test::CapturedLog log;
    vc::test::TempFolder folder;
    ConnectionStore store;
    IbkrConnection ibkr;
    LoopbackRithmic loopback;
    RithmicConnection rithmic;
};

TEST_F(ConnectionsDialogTest, TheSimulatedRowComesFirstAndConnectedAndTheStoredProfilesFollowInOrder) {
    store.Add(IbProfile("Casa", 4001));
    ConnectionsDialog dialog(store, ibkr, rithmic);
    ASSERT_EQ(dialog.Rows().size(), 3u);
    EXPECT_EQ(dialog.Rows()[0].Name, "Simulado");
    EXPECT_EQ(dialog.Rows()[0].Kind, "Simulado");
    EXPECT_EQ(dialog.Rows()[0].State->text(), "Conectado");
    // The simulated row has no connect button, so code that walks the rows must skip it or check
    // for null.
    EXPECT_EQ(dialog.Rows()[0].Action, nullptr);
    EXPECT_EQ(dialog.Rows()[1].Name, "IBKR Gateway");
    EXPECT_EQ(dialog.Rows()[2].Name, "Casa");
    EXPECT_EQ(dialog.Rows()[2].Kind, "Interactive Brokers");
    EXPECT_EQ(dialog.Rows()[2].State->text(), "Desconectado");
    EXPECT_EQ(dialog.Rows()[2].Action->text(), "Conectar");
    EXPECT_EQ(dialog.windowTitle(), "Conexiones");
    EXPECT_EQ(dialog.width(), ConnectionsDialog::Width);
    // Adding a Rithmic profile is switched off in the dialog, which is why the Rithmic tests below
    // put theirs straight into the store.
    EXPECT_FALSE(dialog.AddRithmicButton()->isEnabled());
    EXPECT_EQ(dialog.AddRithmicButton()->toolTip(), "Disponible cuando Rithmic complete el conformance");
    EXPECT_TRUE(dialog.Editor()->isHidden());
    EXPECT_EQ(*dialog.Selected(), "IBKR Gateway");  // nothing used yet: the first
    EXPECT_EQ(dialog.StatusLine()->text(), "Desconectada");
}

TEST_F(ConnectionsDialogTest, ConnectOnARowConnectsMarksTheProfileUsedAndShowsTheAccount) {
    FakeTwsGateway fake;
    store.Add(IbProfile("Casa", fake.Port()));
    auto dialog = std::make_unique<ConnectionsDialog>(store, ibkr, rithmic);
    RowOf(*dialog, "Casa").Edit->click();  // the open editor gives the client id and the account
    dialog->ClientIdBox()->clear();
    // The spaces must be gone by the time the account reaches the settings checked below.
    dialog->AccountBox()->setText(" DU111111 ");
    RowOf(*dialog, "Casa").Action->click();
    EXPECT_EQ(*dialog->Selected(), "Casa");
    // The click just starts the attempt. RunUntil keeps the event loop turning, and without that
    // the result could not reach the dialog.
    ASSERT_TRUE(RunUntil([&] { return dialog->StatusLine()->text() == "Conectada · cuenta DU111111"; }, Limit))
        << dialog->StatusLine()->text().toStdString();
    EXPECT_EQ(store.LastUsed(), "Casa");
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(ibkr.Settings(), (vc::ibkr::TwsConnectionSettings{"127.0.0.1", fake.Port(), 17, "DU111111", "CME"}));
    EXPECT_EQ(fake.ConnectedClientIds(), std::vector<int>{17});  // an empty box connects with 17
    const auto& row = RowOf(*dialog, "Casa");
    EXPECT_EQ(row.State->text(), "Conectado");
    EXPECT_EQ(row.Action->text(), "Desconectar");
    // A connected profile can be neither edited nor removed; disconnecting is what stays available
    // on its row.
    EXPECT_FALSE(row.Edit->isEnabled());
    EXPECT_FALSE(row.Remove->isEnabled());
    EXPECT_TRUE(row.Action->isEnabled());
    EXPECT_EQ(RowOf(*dialog, "IBKR Gateway").State->text(), "Desconectado");
    EXPECT_FALSE(dialog->MessageLog()->text().isEmpty());  // the gateway's start-up notices

    // These two go into the store, so the dialog built next shows both boxes ticked in the
    // picture.
    RowOf(*dialog, "Casa").AutoConnect->click();
    RowOf(*dialog, "Casa").MarketData->click();
    const vc::test::ThemedApplication theme;
    // A new dialog over a live connection has to take its state from the service, not from the
    // click that started it: its button must already offer to disconnect.
    dialog = std::make_unique<ConnectionsDialog>(store, ibkr, rithmic);
    dialog->show();
    vc::test::KeepPicture(dialog->grab().toImage(), "connections-dialog-connected.png");

    RowOf(*dialog, "Casa").Action->click();  // "Desconectar"
    // Checked straight after the click, because this disconnection completes within it; the
    // Rithmic one further down has to be waited for.
    EXPECT_EQ(ibkr.State(), vc::ibkr::TwsConnectionState::Disconnected);
    EXPECT_EQ(RowOf(*dialog, "Casa").Action->text(), "Conectar");
}

TEST_F(ConnectionsDialogTest, WhileAGatewayIsSilentEveryRowWaitsAndAFailureBecomesTheStatus) {
    FakeTwsGateway silent({.Silent = true});
    store.Add(IbProfile("Mudo", silent.Port()));
    ConnectionsDialog dialog(store, ibkr, rithmic);
    RowOf(dialog, "Mudo").Action->click();
    // Once the gateway has seen the handshake the attempt is certainly under way, and as no reply
    // will come the dialog stays busy during the checks.
    ASSERT_TRUE(silent.WaitForHandshakes(1));
    EXPECT_EQ(dialog.StatusLine()->text(), "Conectando con el Gateway…");
    EXPECT_FALSE(dialog.AddIbkrButton()->isEnabled());
    // Starts at 1 because row 0 is the simulated one, whose Action is null.
    for (std::size_t i = 1; i < dialog.Rows().size(); ++i) {
        const auto& row = dialog.Rows()[i];
        EXPECT_FALSE(row.Action->isEnabled() || row.Edit->isEnabled() || row.Remove->isEnabled()) << i;
    }
    // The add button becomes enabled again when the attempt ends, whichever way it ends, so it
    // serves as the signal for a failure too.
    ASSERT_TRUE(RunUntil([&] { return dialog.AddIbkrButton()->isEnabled(); }, Limit));
    EXPECT_EQ(dialog.StatusLine()->text().toStdString(), ibkr.LastError());
    EXPECT_TRUE(dialog.StatusLine()->text().startsWith("El Gateway de 127.0.0.1:"));
    // A profile counts as used after a successful connection, not when the attempt starts.
    EXPECT_NE(store.LastUsed(), "Mudo");

    const int refused = FakeTwsGateway::RefusedPort();
    store.Add(IbProfile("Apagado", refused));
    // The profile was added behind the dialog's back, so its row appears only after a refresh.
    dialog.Refresh();
    RowOf(dialog, "Apagado").Action->click();
    ASSERT_TRUE(RunUntil([&] { return dialog.AddIbkrButton()->isEnabled(); }, Limit));
    EXPECT_EQ(dialog.StatusLine()->text().toStdString(),
              "No se pudo conectar con 127.0.0.1:" + std::to_string(refused) +
                  ". ¿Está el Gateway encendido y con la sesión iniciada?");
    EXPECT_EQ(RowOf(dialog, "Apagado").State->text(), "Desconectado");
}

TEST_F(ConnectionsDialogTest, AFailedConnectKeepsTheDialogTallEnoughForItsMessages) {
    const int refused = FakeTwsGateway::RefusedPort();
    store.Add(IbProfile("Apagado", refused));
    ConnectionsDialog dialog(store, ibkr, rithmic);
    dialog.show();
    // Lets the layout settle, since the height and scroll range measured next are not final before
    // that.
    QCoreApplication::processEvents();
    auto* scroll = dialog.findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
    ASSERT_NE(scroll, nullptr);
    const int before = dialog.height();
    // A maximum of 0 means the whole content fits and there is nothing to scroll.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    RowOf(dialog, "Apagado").Action->click();
    ASSERT_TRUE(RunUntil([&] { return dialog.AddIbkrButton()->isEnabled(); }, Limit));
    // The failure text may need more room, and the resulting relayout arrives through the event
    // loop.
    QCoreApplication::processEvents();
    EXPECT_GE(dialog.height(), before);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << dialog.height();
    // The status line's rectangle in viewport coordinates, so that contains checks that the line
    // is visible in full. Within this test the name hides the fixture's captured log.
    const QRect log(dialog.StatusLine()->mapTo(scroll->viewport(), QPoint(0, 0)), dialog.StatusLine()->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(log));
}

TEST_F(ConnectionsDialogTest, ClosingTheDialogWhileAConnectRunsLeavesTheServiceItsResult) {
    FakeTwsGateway fake({.Silent = true});
    store.Add(IbProfile("Mudo", fake.Port()));
    // Allocated with new because WA_DeleteOnClose makes Qt delete it; a dialog on the stack would
    // be destroyed twice.
    auto* dialog = new ConnectionsDialog(store, ibkr, rithmic);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    RowOf(*dialog, "Mudo").Action->click();
    ASSERT_TRUE(fake.WaitForHandshakes(1));
    dialog->close();
    // Destroys the dialog now, while the attempt is still waiting for the silent gateway.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The outcome is read from the service, since the dialog pointer is dangling from here on.
    ASSERT_TRUE(RunUntil([&] { return ibkr.State() == vc::ibkr::TwsConnectionState::Disconnected; }, Limit));
    // The condition is never true, so events are processed for the full 100 ms, long enough for a
    // late callback to run with the dialog gone.
    RunUntil([] { return false; }, 100ms);  // the end of the wait reaches the UI thread
    EXPECT_TRUE(ibkr.LastError().starts_with("El Gateway de 127.0.0.1:"));
}

TEST_F(ConnectionsDialogTest, RemovingAConnectedProfileIsRefusedAndAnotherIsRemoved) {
    FakeTwsGateway fake;
    store.Add(IbProfile("Casa", fake.Port()));
    store.Add(IbProfile("Oficina", 7497));
    ConnectionsDialog dialog(store, ibkr, rithmic);
    RowOf(dialog, "Casa").Remove->click();  // asked while it was down
    ASSERT_NE(FlyoutButton(dialog), nullptr);
    EXPECT_EQ(FlyoutButton(dialog)->text(), "Eliminar «Casa»");
    // Connects past the dialog, with the removal already asked for. The confirm click must
    // therefore check the state again and not rely on how things stood when the menu opened. A
    // nullopt result means there was no error.
    ASSERT_EQ(RunOnPool(ibkr.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})), std::nullopt);
    dialog.Refresh();
    FlyoutButton(dialog)->click();
    EXPECT_EQ(dialog.StatusLine()->text(), "Desconecta antes de eliminar esta conexión.");
    EXPECT_TRUE(dialog.StatusLine()->styleSheet().contains("#ff6b6b"));
    EXPECT_TRUE(store.Find("Casa"));

    // Opens the editor on the profile about to be removed, to see that the removal closes it.
    RowOf(dialog, "Oficina").Edit->click();
    EXPECT_FALSE(dialog.Editor()->isHidden());
    RowOf(dialog, "Oficina").Remove->click();
    FlyoutButton(dialog)->click();
    EXPECT_FALSE(store.Find("Oficina"));
    EXPECT_TRUE(dialog.Editor()->isHidden());  // it was the profile being edited
    // "Simulado", "IBKR Gateway" and the refused "Casa" are left.
    EXPECT_EQ(dialog.Rows().size(), 3u);
}

TEST_F(ConnectionsDialogTest, AReservedOrTakenNameIsRefusedWithTheStoresMessageAndNothingIsStored) {
    ConnectionsDialog dialog(store, ibkr, rithmic);
    dialog.AddIbkrButton()->click();
    EXPECT_FALSE(dialog.Editor()->isHidden());
    // "IBKR Gateway" is stored already, but it is a different name, so plain "IBKR" is free.
    EXPECT_EQ(dialog.NameBox()->text(), "IBKR");
    EXPECT_FALSE(dialog.IbkrFields()->isHidden());
    EXPECT_TRUE(dialog.RithmicFields()->isHidden());
    EXPECT_EQ(dialog.PortBox()->value(), 4002);
    EXPECT_EQ(dialog.LivePortLine()->text(), "Puerto de cuenta simulada (paper).");
    dialog.PortBox()->setValue(7496);
    EXPECT_EQ(dialog.LivePortLine()->text(), "Puerto de cuenta REAL: las órdenes que envíes serán reales.");
    EXPECT_TRUE(dialog.LivePortLine()->styleSheet().contains("#ff6b6b"));
    {
        const vc::test::ThemedApplication theme;
        // A second dialog for the picture leaves the first one's editor as it is, and the block
        // ends the theme before the test goes on.
        ConnectionsDialog pictured(store, ibkr, rithmic);
        pictured.AddIbkrButton()->click();
        pictured.PortBox()->setValue(7496);
        pictured.show();
        vc::test::KeepPicture(pictured.grab().toImage(), "connections-dialog-ibkr-editor.png");
    }

    // Compared after each refusal: the file must not be rewritten at all, not even with the same
    // profiles plus a change elsewhere.
    const std::string before = FileText();
    // Names are trimmed and compared without regard to case. The message for the reserved name
    // uses its fixed spelling, whereas the one for a taken name repeats what was typed.
    const struct {
        const char* Name;
        const char* Message;
    } cases[] = {
        {"simulado", "«Simulado» es un nombre reservado."},
        {" SIMULADO ", "«Simulado» es un nombre reservado."},
        {"ibkr gateway", "Ya existe una conexión llamada «ibkr gateway»."},
    };
    for (const auto& k : cases) {
        dialog.NameBox()->setText(QString::fromUtf8(k.Name));
        dialog.SaveButton()->click();
        EXPECT_EQ(dialog.StatusLine()->text().toStdString(), k.Message) << k.Name;
        EXPECT_TRUE(dialog.StatusLine()->styleSheet().contains("#ff6b6b")) << k.Name;
        EXPECT_EQ(store.Connections().size(), 1u) << k.Name;
        EXPECT_EQ(FileText(), before) << k.Name;
    }

    dialog.NameBox()->setText(QStringLiteral(" Casa "));
    dialog.SaveButton()->click();
    ASSERT_TRUE(store.Find("Casa"));
    // 7496 was set before the refused saves, so a refusal leaves the other boxes as the user had
    // them.
    EXPECT_EQ(store.Find("Casa")->Port, 7496);
    EXPECT_EQ(store.Find("Casa")->Host, "localhost");
    EXPECT_EQ(*dialog.Selected(), "Casa");
    EXPECT_FALSE(dialog.Editor()->isHidden());  // stays open
    dialog.PortBox()->setValue(4002);
    dialog.SaveButton()->click();  // now an update of the saved one
    // Still two profiles, "IBKR Gateway" and "Casa": after the first save the editor is tied to
    // the stored profile, so its own name does not count as taken.
    EXPECT_EQ(store.Connections().size(), 2u);
    EXPECT_EQ(store.Find("Casa")->Port, 4002);
}

// A new Interactive Brokers profile gets a client id whose range (it and the five above, for the
// program's other links) meets no other profile's nor the connection's saved one; it is stored with
// the profile, and connecting the profile uses it.
TEST_F(ConnectionsDialogTest, ANewInteractiveBrokersProfileGetsAClientIdNoOtherProfileUses) {
    FakeTwsGateway fake;
    const std::int32_t saved = ibkr.Settings().ClientId;  // "IBKR Gateway" has none of its own: this one
    Connection casa = IbProfile("Casa", 4001);
    // Ten apart, so the saved id's range and this one do not meet, and no clash is told at the
    // start.
    casa.ClientId = saved + 10;
    store.Add(casa);
    ConnectionsDialog dialog(store, ibkr, rithmic);
    EXPECT_TRUE(dialog.ClashLine()->isHidden());
    // Repeated because a single proposal could keep clear of the others by chance.
    for (int i = 0; i < 20; ++i) {
        dialog.AddIbkrButton()->click();
        const int proposed = dialog.ClientIdBox()->text().toInt();
        // Ranges of six ids are apart exactly when their first ids differ by 6 or more: 100 to 105
        // and 106 to 111 do not meet, while 100 and 105 share 105.
        EXPECT_GE(std::abs(proposed - saved), 6) << proposed << " " << saved;
        EXPECT_GE(std::abs(proposed - (saved + 10)), 6) << proposed << " " << saved;
        // Leaves without storing, so every round proposes against the same two profiles.
        dialog.CancelButton()->click();
    }
    dialog.AddIbkrButton()->click();
    const int proposed = dialog.ClientIdBox()->text().toInt();
    dialog.HostBox()->setText(QStringLiteral("127.0.0.1"));
    dialog.PortBox()->setValue(fake.Port());
    dialog.SaveButton()->click();
    ASSERT_TRUE(store.Find("IBKR"));
    EXPECT_EQ(store.Find("IBKR")->ClientId, proposed);
    // A second store reads the file again, which shows that the id was written and is not just
    // held in memory.
    EXPECT_EQ(ConnectionStore(folder / "connections.json").Find("IBKR")->ClientId, proposed);
    EXPECT_TRUE(dialog.ClashLine()->isHidden());
    dialog.CancelButton()->click();  // the editor closed: the profile's own client id connects
    RowOf(dialog, "IBKR").Action->click();
    ASSERT_TRUE(RunUntil([&] { return RowOf(dialog, "IBKR").State->text() == "Conectado"; }, Limit))
        << dialog.StatusLine()->text().toStdString();
    EXPECT_EQ(fake.ConnectedClientIds(), std::vector<int>{proposed});
    // Connecting also saves the profile's id as the connection's own setting.
    EXPECT_EQ(IbkrConnection::LoadSettings(folder / "connection.json").ClientId, proposed);
}

// Stored profiles whose client ids meet are named in the dialog until one of them changes.
TEST_F(ConnectionsDialogTest, ASavedClientIdClashIsToldUntilOneOfThemChanges) {
    const std::int32_t saved = ibkr.Settings().ClientId;
    // Writes the profile as JSON, with doubled braces for literal ones. Without an id the
    // client_id field is left out entirely, which is how a profile with none of its own is stored.
    const auto profileText = [](const char* name, std::optional<std::int32_t> id) {
        return fmt::format(R"({{"name": "{}", "kind": "ibkr", "host": "127.0.0.1", "port": 4002{}}})", name,
                           id ? fmt::format(R"(, "client_id": {})", *id) : std::string());
    };
    struct Case {
        std::optional<std::int32_t> First;
        std::optional<std::int32_t> Second;
        std::string Told;  // empty: nothing told
    };
    // 500000 covers up to 500005, so 500006 is the first id that does not clash and 500005 the
    // last that does, sharing a single id. In the last case "Casa" has no id and counts with the
    // connection's saved one, which is exactly what "Oficina" is given.
    const Case cases[] = {
        {500000, 500006, ""},
        {500000, 500000, "«Casa» y «Oficina» usan el mismo Client ID (500000)."},
        {500000, 500005,
         "«Casa» (Client ID 500000) y «Oficina» (Client ID 500005) se solapan: cada conexión usa su Client ID y los 5 "
         "siguientes."},
        {std::nullopt, saved, fmt::format("«Casa» y «Oficina» usan el mismo Client ID ({}).", saved)},
    };
    const std::string advice =
        "Dos conexiones con el mismo Client ID al mismo Gateway se rechazan: cambia el Client ID de una de ellas (Editar).";
    const vc::test::ThemedApplication theme;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Told);
        // Each case gets a file of its own, so no profile from an earlier one can add a clash.
        const vc::test::TempFolder own;
        vc::test::WriteAll(own / "connections.json",
                           fmt::format(R"({{"version": 1, "connections": [{}, {}]}})", profileText("Casa", c.First),
                                       profileText("Oficina", c.Second)));
        ConnectionStore clashing(own / "connections.json");
        ConnectionsDialog dialog(clashing, ibkr, rithmic);
        EXPECT_EQ(dialog.ClashLine()->isHidden(), c.Told.empty());
        if (c.Told.empty()) continue;
        EXPECT_EQ(dialog.ClashLine()->text().toStdString(), c.Told + "\n" + advice);
        // One clashing case is enough for the picture and the correction, so the others end here.
        if (c.Second != 500005) continue;
        dialog.resize(ConnectionsDialog::Width, 800);
        dialog.show();
        vc::test::KeepPicture(dialog.grab().toImage(), "connections-dialog-client-id-clash.png");
        // The user gives one of them another client id.
        RowOf(dialog, "Oficina").Edit->click();
        EXPECT_EQ(dialog.ClientIdBox()->text(), "500005");
        // From 500010 the range no longer meets 500000 to 500005, so saving must hide the line
        // without the dialog being reopened.
        dialog.ClientIdBox()->setText(QStringLiteral("500010"));
        dialog.SaveButton()->click();
        EXPECT_TRUE(dialog.ClashLine()->isHidden());
        EXPECT_EQ(ConnectionStore(own / "connections.json").Find("Oficina")->ClientId, 500010);
    }
}

TEST_F(ConnectionsDialogTest, TheTableCheckBoxesWriteTheStoreWithOneProvider) {
    store.Add(IbProfile("Casa", 4002));
    ConnectionsDialog dialog(store, ibkr, rithmic);
    RowOf(dialog, "Casa").AutoConnect->click();
    // Read through a new store, so the click alone must have written the file; there is no save
    // button to press for these boxes.
    EXPECT_TRUE(ConnectionStore(folder / "connections.json").Find("Casa")->AutoConnect);
    RowOf(dialog, "IBKR Gateway").MarketData->click();
    EXPECT_EQ(store.MarketDataProvider()->Name, "IBKR Gateway");
    // At most one profile provides market data, so ticking "Casa" has to clear the mark set on
    // "IBKR Gateway" just before.
    RowOf(dialog, "Casa").MarketData->click();
    const ConnectionStore reread(folder / "connections.json");
    EXPECT_EQ(reread.MarketDataProvider()->Name, "Casa");
    EXPECT_FALSE(reread.Find("IBKR Gateway")->MarketDataProvider);
    // The boxes must follow the store: the other row loses its tick although nobody clicked it the
    // second time.
    EXPECT_TRUE(RowOf(dialog, "Casa").MarketData->isChecked());
    EXPECT_FALSE(RowOf(dialog, "IBKR Gateway").MarketData->isChecked());
}

// Seals a password by reversing it, as a keyring would seal it.
class SealingProtector final : public vc::core::connections::IPasswordProtector {
public:
    std::string Protect(std::string_view clear) override { return std::string(clear.rbegin(), clear.rend()); }
    // Reversing twice gives back the original, so the same operation undoes Protect.
    std::string Unprotect(std::string_view stored) override { return std::string(stored.rbegin(), stored.rend()); }
};

TEST_F(ConnectionsDialogTest, TheEditorSaysWhetherATypedPasswordWasStored) {
    // With a protector the store can write the password sealed, and the editor then treats it as
    // saved.
    ConnectionStore sealed(folder / "sealed.json", std::make_shared<SealingProtector>());
    sealed.Add(loopback.Profile());
    ConnectionsDialog withKeyring(sealed, ibkr, rithmic);
    RowOf(withKeyring, "Demo").Edit->click();
    EXPECT_EQ(withKeyring.PasswordBox()->placeholderText(), "(guardada; escribe otra para cambiarla)");
    EXPECT_TRUE(withKeyring.PasswordLine()->isHidden());

    // Without a keyring a password typed and saved is said to be kept for this run only.
    store.Add(loopback.Profile());
    ConnectionsDialog withoutKeyring(store, ibkr, rithmic);
    RowOf(withoutKeyring, "Demo").Edit->click();
    EXPECT_EQ(withoutKeyring.PasswordBox()->placeholderText(), "(sin guardar: solo para esta sesión)");
    withoutKeyring.PasswordBox()->setText("nueva");
    withoutKeyring.SaveButton()->click();
    // The typed password is still held by the store in memory and can be used to connect, even
    // though the line below it says it was not saved.
    EXPECT_EQ(store.Find("Demo")->Password, "nueva");
    EXPECT_FALSE(withoutKeyring.PasswordLine()->isHidden());
    EXPECT_TRUE(withoutKeyring.PasswordLine()->text().startsWith("La contraseña no se ha guardado: no hay llavero"))
        << withoutKeyring.PasswordLine()->text().toStdString();
}

TEST_F(ConnectionsDialogTest, ARithmicProfileConnectsAndItsEditorKeepsTheSavedPassword) {
    Connection demo = loopback.Profile();
    demo.RithmicGatewayName = "Test";
    store.Add(demo);
    ConnectionsDialog dialog(store, ibkr, rithmic);
    RowOf(dialog, "Demo").Action->click();
    // Checked before any events are processed, so the click itself must put the dialog into its
    // connecting state.
    EXPECT_EQ(dialog.StatusLine()->text(), "Conectando con Rithmic…");
    ASSERT_TRUE(RunUntil([&] { return dialog.StatusLine()->text().startsWith("Conectada"); }, Limit))
        << dialog.StatusLine()->text().toStdString();
    EXPECT_EQ(dialog.StatusLine()->text().toStdString(),
              "Conectada · cuenta ACC-1 (simulación) · system " + rithmic.Account()->SystemName());
    EXPECT_TRUE(dialog.MessageLog()->text().contains("Conectado a la cuenta ACC-1"));
    EXPECT_EQ(store.LastUsed(), "Demo");
    EXPECT_EQ(RowOf(dialog, "Demo").State->text(), "Conectado");
    RowOf(dialog, "Demo").Action->click();  // "Desconectar"
    // Logging out takes a round trip, so the row changes after the click has returned.
    ASSERT_TRUE(RunUntil([&] { return RowOf(dialog, "Demo").State->text() == "Desconectado"; }, Limit));

    RowOf(dialog, "Demo").Edit->click();
    EXPECT_FALSE(dialog.RithmicFields()->isHidden());
    EXPECT_TRUE(dialog.IbkrFields()->isHidden());
    EXPECT_EQ(dialog.ServerBox()->currentText(), "Test");
    EXPECT_EQ(dialog.PasswordBox()->text(), "");
    // This machine has no keyring: the password serves this run, and the editor says it is not stored.
    EXPECT_EQ(dialog.PasswordBox()->placeholderText(), "(sin guardar: solo para esta sesión)");
    EXPECT_FALSE(dialog.PasswordLine()->isHidden());
    EXPECT_EQ(dialog.PasswordLine()->text(),
              "La contraseña no se ha guardado: no hay llavero del sistema para guardarla cifrada. Sirve hasta cerrar "
              "el programa; al volver a abrirlo habrá que escribirla otra vez.");
    // Picking a known server overwrites the address with that server's.
    dialog.ServerBox()->setCurrentText("Chicago Area");
    EXPECT_EQ(dialog.AddressBox()->text(), "wss://rprotocol.rithmic.com:443");
    dialog.ServerBox()->setCurrentText("Otro");
    EXPECT_EQ(dialog.AddressBox()->text(), "wss://rprotocol.rithmic.com:443");  // "Otro" leaves it
    // Puts the loopback address back, so that the saved profile differs from the first one in its
    // server choice alone.
    dialog.AddressBox()->setText(QString::fromStdString(demo.RithmicUrl));
    dialog.SaveButton()->click();
    ASSERT_TRUE(store.Find("Demo"));
    // The password box was left empty, so saving must carry over the stored password and not
    // replace it with nothing.
    EXPECT_EQ(store.Find("Demo")->Password, LoopbackRithmic::Password);
    // It was "Test" at the start; saving with "Otro" selected clears the name, since the address
    // is now the user's own.
    EXPECT_EQ(store.Find("Demo")->RithmicGatewayName, "");

    const vc::test::ThemedApplication theme;
    ConnectionsDialog pictured(store, ibkr, rithmic);
    RowOf(pictured, "Demo").Edit->click();
    pictured.show();
    vc::test::KeepPicture(pictured.grab().toImage(), "connections-dialog-rithmic-editor.png");
}

TEST_F(ConnectionsDialogTest, ARithmicSessionTheGatewayLogsOutIsShownDisconnectedWithItsReason) {
    store.Add(loopback.Profile());
    const vc::test::ThemedApplication theme;
    ConnectionsDialog dialog(store, ibkr, rithmic);
    RowOf(dialog, "Demo").Action->click();
    ASSERT_TRUE(RunUntil([&] { return RowOf(dialog, "Demo").State->text() == "Conectado"; }, Limit));
    const std::string reason(vc::rithmic::RithmicPlant::ForcedLogoutText);
    // The logout has to go out before the sessions close, because nothing can be sent on a closed
    // session and the dialog could not then show the gateway's reason.
    loopback.Gateway.SendForcedLogout(2);
    loopback.Gateway.CloseSessions(2);
    ASSERT_TRUE(RunUntil([&] { return RowOf(dialog, "Demo").State->text() == "Desconectado"; }, Limit));
    // The reason must survive the closing that follows it, and not be replaced by a plain
    // "Desconectada".
    EXPECT_EQ(dialog.StatusLine()->text().toStdString(), reason);
    EXPECT_TRUE(dialog.MessageLog()->text().endsWith(QString::fromStdString(reason)));
    EXPECT_EQ(loopback.Gateway.Logins(2), 1);  // not logged in again
    dialog.show();
    vc::test::KeepPicture(dialog.grab().toImage(), "connections-dialog-rithmic-logged-out.png");
}

}  // namespace connections_dialog_test
