// The connection status bar over the real Interactive Brokers connection and the loopback
// gateway: its texts, the one account question of a run, and the account switch.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Dialogs/ConfirmDialog.h"
#include "App/Connections/AccountChoiceDialog.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/IbkrStatusBar.h"
#include "App/Connections/StatusBarView.h"
#include "App/Connections/StatusColours.h"
#include "Support/CapturedLog.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/Pictures.h"
#include "Support/RunOnPool.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace ibkr_status_bar_test {

using namespace std::chrono_literals;
using vc::app::ConfirmDialog;
using vc::app::connections::AccountChoiceDialog;
using vc::app::connections::ColouredText;
using vc::app::connections::IbkrConnection;
using vc::app::connections::IbkrStatusBar;
using vc::app::connections::StatusBarView;
using vc::app::connections::StatusColours;
using vc::test::FakeTwsGateway;
using vc::test::RunOnPool;
using vc::test::RunUntil;

// Longest wait for a condition that has to come true. Where a test passes a condition that is
// never true, it uses a short time instead, because that wait runs to its end.
constexpr auto Limit = 20s;

// A top-level window holding a bar at its foot, as a chart window does.
struct Host {
    explicit Host(IbkrConnection& ibkr) : window(std::make_unique<QWidget>()) {
        auto* layout = new QVBoxLayout(window.get());
        layout->addStretch(1);
        // The layout hands the bar to the window as its child when it is added, so nothing here
        // deletes it.
        bar = new IbkrStatusBar(ibkr, nullptr);
        layout->addWidget(bar);
        window->resize(900, 300);
        window->show();
    }
    std::unique_ptr<QWidget> window;
    // Not an owner: the pointer is dead as soon as the window is gone.
    IbkrStatusBar* bar = nullptr;
};

// Collects the windows of one type that the user could see now. Closed dialogs can stay in Qt's
// list until they are deleted, hence the visibility check; menus are found too, as they are
// top-level popups.
template <class T>
std::vector<T*> Open() {
    std::vector<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) found.push_back(d);
    return found;
}

void CloseAll() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
    // Dialogs that asked to be deleted later are deleted here, without waiting for an event loop
    // to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class IbkrStatusBarTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT left the test early, so a dialog still open cannot be counted by
    // Open() in the next test.
    ~IbkrStatusBarTest() override { CloseAll(); }
    vc::test::CapturedLog log;
    vc::test::TempFolder folder;
};

TEST_F(IbkrStatusBarTest, ShowsTheConnectionAndTheFiguresTheWindowFeedsIt) {
    FakeTwsGateway fake;
    IbkrConnection ibkr(std::nullopt, {20ms, 1h, 5s});
    Host host(ibkr);
    IbkrStatusBar& bar = *host.bar;
    EXPECT_EQ(bar.IbkrText()->text(), "IBKR · desconectado");
    // isHidden() tells whether the widget itself was hidden, whatever the state of the windows
    // around it.
    EXPECT_TRUE(bar.IbkrBadge()->isHidden());
    EXPECT_TRUE(bar.AccountButton()->isHidden());
    EXPECT_TRUE(bar.RithmicText()->isHidden());
    EXPECT_TRUE(bar.VersionText()->text().startsWith("v"));
    // No value means the connect succeeded; the account is then read from the bar, not from this
    // result.
    ASSERT_EQ(RunOnPool(ibkr.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})), std::nullopt);
    // The gateway's clock is asked at once: its round trip may follow.
    ASSERT_TRUE(RunUntil([&] { return bar.IbkrText()->text().startsWith("IBKR · conectado · DU111111"); }, Limit))
        << bar.IbkrText()->text().toStdString();
    EXPECT_FALSE(bar.IbkrBadge()->isHidden());  // not a paper port (4002, 7497): it may trade real money
    EXPECT_TRUE(bar.AccountButton()->isHidden());  // one account

    // Without a good reading the segment goes away; with one, the label stands before the number,
    // so 12 with its label gives "IBKR→mini 12 ms" and an empty label gives only "1500 ms".
    bar.SetLatency(12, 0, false, QStringLiteral("IBKR→mini "));
    EXPECT_FALSE(bar.LatencyText()->isHidden());
    EXPECT_EQ(bar.LatencyText()->text(), "📡 IBKR→mini 12 ms");
    bar.SetLatency(1500, 2, true, QString());
    EXPECT_EQ(bar.LatencyText()->text(), "📡 1500 ms");
    // The third argument, not the level, brings the bold weight.
    EXPECT_TRUE(bar.LatencyText()->styleSheet().contains("font-weight: 700"));
    bar.SetLatency(std::nullopt, 0, false, QString());
    EXPECT_TRUE(bar.LatencyText()->isHidden());
    bar.SetDiscardedTicks(3);
    EXPECT_EQ(bar.DiscardedText()->text(), "3 ticks descartados");
    EXPECT_FALSE(bar.DiscardedText()->isHidden());
    // Back to zero hides the text again, so the segment does not stay after a reset.
    bar.SetDiscardedTicks(0);
    EXPECT_TRUE(bar.DiscardedText()->isHidden());

    int requested = 0;
    // The slot runs inside click(), so the count can be read straight after it. It holds a
    // reference to a local, which must outlive any click.
    QObject::connect(&bar, &IbkrStatusBar::ConnectionsRequested, [&] { ++requested; });
    bar.ConnectionsButton()->click();
    EXPECT_EQ(requested, 1);
    ibkr.Dispose();
}

// Both bars watch one connection, and AccountAsked() lives on that connection, so the question is
// asked once for the two windows and not once for each.
TEST_F(IbkrStatusBarTest, TwoWindowsOnALoginWithTwoAccountsAskOnceAndTheChoiceIsUsed) {
    FakeTwsGateway fake({.Accounts = "DU111111,DU222"});
    IbkrConnection ibkr(folder / "connection.json", {20ms, 1h, 5s});
    Host first(ibkr);
    Host second(ibkr);
    ASSERT_EQ(RunOnPool(ibkr.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})), std::nullopt);
    ASSERT_TRUE(RunUntil([] { return !Open<AccountChoiceDialog>().empty(); }, Limit));
    // The condition never holds, so this only lets events run for 200 ms: time enough for a second
    // dialog to show up if one were coming.
    RunUntil([] { return false; }, 200ms);  // later refreshes of both bars
    const auto asked = Open<AccountChoiceDialog>();
    // An ASSERT, since the lines below take the front element.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(ibkr.AccountAsked());
    EXPECT_FALSE(first.bar->AccountButton()->isHidden());
    ASSERT_EQ(asked.front()->AccountButtons().size(), 2u);
    // The buttons follow the order of the account list, so index 1 is the second account.
    asked.front()->AccountButtons()[1]->click();  // DU222
    ASSERT_TRUE(RunUntil([&] { return ibkr.Account() == "DU222"; }, Limit));
    // Read again from the file, which shows that the choice was stored and not only held in
    // memory.
    EXPECT_EQ(IbkrConnection::LoadSettings(folder / "connection.json").Account, "DU222");
    // The choice itself makes the bars refresh; neither may ask again.
    RunUntil([] { return false; }, 200ms);
    EXPECT_TRUE(Open<AccountChoiceDialog>().empty());
    ibkr.Dispose();
}

TEST_F(IbkrStatusBarTest, SwitchingToAnotherAccountAsksThenReconnectsWithIt) {
    FakeTwsGateway fake({.Accounts = "DU111111,DU222"});
    IbkrConnection ibkr(folder / "connection.json", {20ms, 1h, 5s});
    ASSERT_EQ(RunOnPool(ibkr.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "DU111111", "CME"})), std::nullopt);
    // The account list can arrive after the connect has returned, and the bar built next needs
    // both accounts to show its button at once.
    ASSERT_TRUE(RunUntil([&] { return ibkr.Accounts().size() == 2 && ibkr.Account() == "DU111111"; }, Limit));
    Host host(ibkr);
    IbkrStatusBar& bar = *host.bar;
    EXPECT_FALSE(bar.AccountButton()->isHidden());
    EXPECT_EQ(bar.AccountButton()->text(), "Cuenta");

    // The menu is looked up right after the click with no event loop in between, so the click must
    // open it without blocking.
    bar.AccountButton()->click();
    const auto menus = Open<QMenu>();
    ASSERT_EQ(menus.size(), 1u);
    QStringList items;
    for (const QAction* action : menus.front()->actions()) items << action->text();
    EXPECT_EQ(items, QStringList({"DU111111  ✓", "DU222"}));
    // Picking the account in use must lead to no question; the 100 ms below give a dialog time to
    // appear before its absence is checked.
    menus.front()->actions().at(0)->trigger();  // the current one
    menus.front()->close();
    RunUntil([] { return false; }, 100ms);
    EXPECT_TRUE(Open<ConfirmDialog>().empty());

    // Called directly instead of through the menu. The dialog has to be open by the time the call
    // returns, as no events run before the lookup.
    bar.ChangeAccountAsync("DU222");
    auto confirms = Open<ConfirmDialog>();
    ASSERT_EQ(confirms.size(), 1u);
    EXPECT_EQ(confirms.front()->windowTitle(), "Cambiar de subcuenta");
    // The fake listens on neither paper port: the account may be real, the switch is a danger.
    EXPECT_TRUE(confirms.front()->ActionButton()->styleSheet().contains("#a8433b"));
    bool said = false;
    for (const QLabel* label : confirms.front()->findChildren<QLabel*>())
        said |= label->text() ==
                "Vas a operar sobre DU222 en lugar de DU111111.\n\nLas ventanas de trading pasan a la nueva cuenta. Las "
                "órdenes que tengas vivas en DU111111 siguen allí: no se cancelan.";
    EXPECT_TRUE(said);
    confirms.front()->ActionButton()->click();
    // Read before any event runs: the button is locked at once, so a second switch cannot start
    // from it while the first one is going on.
    EXPECT_EQ(bar.AccountButton()->text(), "Cambiando…");
    EXPECT_FALSE(bar.AccountButton()->isEnabled());
    // The button being enabled again is the sign that the switch has ended.
    ASSERT_TRUE(RunUntil([&] { return bar.AccountButton()->isEnabled(); }, Limit));
    EXPECT_EQ(bar.AccountButton()->text(), "Cuenta");
    EXPECT_EQ(ibkr.Settings().Account, "DU222");
    // One handshake for the first connect and one for the reconnection with the new account.
    EXPECT_EQ(fake.Handshakes().size(), 2u);
    ASSERT_TRUE(RunUntil([&] { return ibkr.Account() == "DU222"; }, Limit));
    ibkr.Dispose();
}

// No gateway is needed: the question comes before any connecting, and the port in the settings
// alone decides its style here.
TEST_F(IbkrStatusBarTest, OnALivePortTheSwitchIsConfirmedInTheDangerStyle) {
    IbkrConnection ibkr(std::nullopt);  // the default settings: port 4001
    ASSERT_TRUE(ibkr.Settings().IsLivePort());
    Host host(ibkr);
    host.bar->ChangeAccountAsync("U999");
    const auto confirms = Open<ConfirmDialog>();
    ASSERT_EQ(confirms.size(), 1u);
    EXPECT_TRUE(confirms.front()->ActionButton()->styleSheet().contains("#a8433b"));
    // After a cancel the button must be usable and carry its normal text, not the one of a switch
    // in progress.
    confirms.front()->CancelButton()->click();
    RunUntil([] { return false; }, 50ms);
    EXPECT_TRUE(host.bar->AccountButton()->isEnabled());
    EXPECT_EQ(host.bar->AccountButton()->text(), "Cuenta");
    ibkr.Dispose();
}

TEST_F(IbkrStatusBarTest, AWindowClosedDuringASwitchIsNotTouchedWhenTheSwitchEnds) {
    FakeTwsGateway fake({.Accounts = "DU111111,DU222"});
    IbkrConnection ibkr(folder / "connection.json", {20ms, 1h, 5s});
    ASSERT_EQ(RunOnPool(ibkr.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "DU111111", "CME"})), std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return ibkr.Accounts().size() == 2; }, Limit));
    // On the heap so that the window can be destroyed in the middle of the switch.
    auto host = std::make_unique<Host>(ibkr);
    host->bar->ChangeAccountAsync("DU222");
    // at() throws if no dialog is open, which fails the test instead of reading past the end.
    Open<ConfirmDialog>().at(0)->ActionButton()->click();
    // No events run between the click and this line, so the bar dies before the switch can report
    // back to it.
    host.reset();
    // The switch belongs to the connection and finishes without the window; the count of two
    // proves that the reconnection took place.
    ASSERT_TRUE(RunUntil([&] { return ibkr.Account() == "DU222" && fake.Handshakes().size() == 2; }, Limit));
    // Lets anything still queued for the dead bar run while the test is watching.
    RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(ibkr.Settings().Account, "DU222");
    ibkr.Dispose();
}

// Draws three states of the bar to image files; there are no expectations on the pixels. The views
// are applied by hand, so no gateway is needed.
TEST_F(IbkrStatusBarTest, Pictures) {
    const vc::test::ThemedApplication theme;
    IbkrConnection ibkr(std::nullopt);
    const auto picture = [&](const char* name, const StatusBarView& view, std::optional<int> latency, std::int64_t discarded) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new IbkrStatusBar(ibkr, nullptr);
        layout->addWidget(bar);
        bar->HintText()->setText(QStringLiteral("Rueda: zoom horizontal · Rueda o arrastre sobre el eje de precios: zoom "
                                                "vertical · Arrastrar: mover · Doble clic: restablecer vista"));
        bar->Apply(view);
        // Above 60 ms the level is 1: 85 gives 1 and 9 gives 0. Without a latency the test stops
        // at the first operand and the level is 0.
        bar->SetLatency(latency, latency && *latency > 60 ? 1 : 0, false, QStringLiteral("IBKR→mini "));
        bar->SetDiscardedTicks(discarded);
        // The window takes the bar's own height, so the picture holds the bar and nothing else.
        window.resize(1100, bar->sizeHint().height());
        window.show();
        vc::test::KeepPicture(window.grab().toImage(), name);
    };
    StatusBarView off = StatusBarView::Of({}, std::nullopt);
    picture("status-bar-disconnected.png", off, std::nullopt, 0);
    StatusBarView live;
    live.Ibkr = {"IBKR · conectado · U1234567 · 42 ms", StatusColours::Good};
    live.IbkrBadge = true;
    live.AccountButton = true;
    picture("status-bar-ibkr-live.png", live, 85, 12);
    // Starts from the live view and changes what differs, so a field added to that view also shows
    // here unless it is reset.
    StatusBarView both = live;
    both.IbkrBadge = false;
    both.AccountButton = false;
    both.Ibkr = {"IBKR · conectado · DU111111 · 18 ms", StatusColours::Good};
    both.RithmicShown = true;
    both.Rithmic = {"Rithmic · conectado · ACC-1", StatusColours::Good};
    picture("status-bar-ibkr-rithmic-paper.png", both, 9, 0);
    ibkr.Dispose();
}

}  // namespace ibkr_status_bar_test
