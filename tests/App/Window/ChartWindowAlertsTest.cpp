/*
 * Hands made-up CRT setups and fills to chart windows and checks what comes out: the notice, the
 * log entry, the sound and the push. The fixture writes a preferences file that points pushes at a
 * loopback server, and a window built afterwards reads it. Pushes and sounds finish in the
 * background, so the tests wait for them before they count or compare. The log and the server
 * outlive the single windows of a test, so counts add up unless they are cleared or taken as
 * differences.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <QLabel>

#include "App/Alerts/NtfyClient.h"
#include "App/Alerts/SoundPlayer.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Brokers/ExecutionReport.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Settings/PreferencesStore.h"
#include "Core/Sounds/BuiltInSounds.h"
#include "Support/FileText.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/RenderFixture.h"
#include "Support/TempFolder.h"
#include "Support/UiThreadWrites.h"

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::app::alerts::NtfyClient;
using vc::app::alerts::SoundPlayer;
using vc::core::analysis::CrtResult;
using vc::core::analysis::CrtStatus;
using vc::core::indicators::ActiveIndicators;
using vc::core::indicators::CrtSettings;
namespace fs = std::filesystem;

namespace {

// A multiple of 300 seconds, so candles counted from here open on M5 boundaries.
constexpr double T0 = 1741962900;

// Ten M5 candles of ES; the newest opens at T0 + 2700.
vc::core::chart::ChartSnapshot WithSetups(std::vector<CrtResult> setups) {
    std::vector<vc::core::market::FrozenCandle> candles;
    for (int i = 0; i < 10; ++i) candles.push_back(vc::test::MakeCandle(T0 + 300 * i, 6800, 6801, 6799, 6800, {}));
    auto snapshot = vc::test::SnapshotOf(vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5,
                                         vc::test::ListOf(std::move(candles)));
    // The setups are shared as a const vector, so copies of the snapshot can hold the same list
    // and none can change it.
    snapshot.CrtResults = std::make_shared<const std::vector<CrtResult>>(std::move(setups));
    return snapshot;
}

// The levels are the same for both directions, so a bearish setup here also has its stop below its
// entry; the tests only check that the alert repeats the levels given. Different range times keep
// the setups of one snapshot apart. A pending setup has no entry time.
CrtResult CrtSetup(int direction, CrtStatus status, std::optional<double> entryTime, double rangeTime = T0 + 600) {
    CrtResult r;
    r.Direction = direction;
    r.Status = status;
    r.RangeTime = rangeTime;
    r.SweepTime = rangeTime + 600;
    r.EntryLevel = 6802;
    r.StopLevel = 6799;
    r.TargetLevel = 6806.5;
    r.EntryTime = entryTime;
    return r;
}

// A chart window whose preferences push to a loopback server and give the CRT entry "Clic";
// sounds go to ALSA's file device.
class ChartWindowAlertsTest : public ::testing::Test {
protected:
    // The device is set for the whole process, not for one window, and comes before any window is
    // made. The file device writes what is played to out.raw as bare samples.
    ChartWindowAlertsTest() { SoundPlayer::UseDevice("file:'" + (folder_.Path() / "out.raw").string() + "',raw"); }
    ~ChartWindowAlertsTest() override {
        // Later tests in the same process get the usual device back.
        SoundPlayer::UseDevice(std::string(SoundPlayer::DefaultDevice));
        // The server stops first, then posts still under way get up to five seconds to end before
        // the folder, server and log are destroyed.
        server_.Stop();
        NtfyClient::WaitForPosts(seconds(5));
    }

    // Builds a window with the given preferences and indicators. The window gets only the path of
    // the preferences, so the file must be saved before it is constructed. A second call in a test
    // overwrites the same file.
    std::unique_ptr<ChartWindow> Window(bool pushIndicatorAlerts, ActiveIndicators indicators) {
        auto p = vc::core::settings::Preferences{}.Normalized();
        p.NtfyTopic = "vc-crt-tema";
        p.NtfyServer = server_.Url();
        p.NtfyIndicatorAlerts = pushIndicatorAlerts;
        p.Sounds = p.Sounds.With("crt_entry", "builtin:Clic");
        const fs::path file = folder_.Path() / "preferences.json";
        const vc::test::FixtureWrites fixture;  // the test's own files
        vc::core::settings::PreferencesStore(file).Save(p);
        ChartWindow::Inputs inputs;
        inputs.Symbol = "ES";
        inputs.SimulationSeed = 7;
        inputs.PreferencesFile = file;
        inputs.Alerts = &log_;
        auto window = std::make_unique<ChartWindow>(std::move(inputs));
        window->ApplyIndicators(std::move(indicators), false);
        return window;
    }
    // Returns the samples played so far, after waiting for playback to end. No file means nothing
    // was played and gives an empty string. The file keeps its contents between calls, so a test
    // removes it before checking for new sound.
    std::string Played() {
        EXPECT_TRUE(SoundPlayer::WaitUntilPlayed(seconds(10)));
        const fs::path out = folder_.Path() / "out.raw";
        return fs::exists(out) ? vc::test::ReadAll(out) : std::string();
    }

    vc::test::TempFolder folder_;
    vc::test::LoopbackHttpServer server_;
    vc::core::alerts::AlertLog log_;
};

TEST_F(ChartWindowAlertsTest, AConfirmedEntryOnTheNewestCandleSoundsShowsLogsAndPushesOnce) {
    auto window = Window(true, ActiveIndicators::Defaults().Add("crt"));
    // Only the first setup may alert, as it is confirmed and entered at T0 + 2700, when the newest
    // candle opens. The second entered 300 seconds earlier, and the third is pending.
    const auto snapshot = WithSetups({CrtSetup(1, CrtStatus::Confirmed, T0 + 2700),
                                      CrtSetup(-1, CrtStatus::Confirmed, T0 + 2400, T0),  // entered a candle ago
                                      CrtSetup(-1, CrtStatus::Pending, std::nullopt, T0 + 1200)});
    window->CheckCrtEntryAlerts(snapshot);

    const std::string text = "CRT alcista · ES — Entrada 6802.00 · SL 6799.00 · TP 6806.50";
    EXPECT_EQ(window->findChild<QLabel*>("notice")->text().toStdString(), text);
    const auto entries = log_.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Symbol, "ES");
    EXPECT_EQ(entries[0].Message, text);
    // The post runs in the background, so the requests are counted only once it has ended.
    ASSERT_TRUE(NtfyClient::WaitForPosts(seconds(5)));
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(server_.Requests()[0].Body, NtfyClient::Body("vc-crt-tema", "VeltranoCharts: entrada CRT confirmada", text));
    const auto clic = vc::core::sounds::BuiltInSounds::RenderWav("Clic");
    // The first 44 bytes of the rendered WAV are its header, which the raw output file does not
    // contain.
    EXPECT_EQ(Played(), std::string(clic.begin() + 44, clic.end()));

    // The same setup in later snapshots is not announced again.
    fs::remove(folder_.Path() / "out.raw");
    // The output file is gone by now, so any sound found afterwards would come from this second
    // call.
    window->CheckCrtEntryAlerts(snapshot);
    EXPECT_EQ(log_.Entries().size(), 1u);
    EXPECT_TRUE(NtfyClient::WaitForPosts(seconds(5)));
    EXPECT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(Played(), "");
}

// A fill's push names the side, quantity, contract and price but not the account, and goes only
// to a server the user set.
TEST_F(ChartWindowAlertsTest, AFillIsPushedWithoutTheAccountAndOnlyToAServerSet) {
    vc::app::connections::IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    // Both passes use the same server object: the first adds one request and the second must add
    // none, which the total of one after the loop proves.
    for (const bool withServer : {true, false}) {
        auto p = vc::core::settings::Preferences{}.Normalized();
        p.NtfyTopic = "vc-fill-tema";
        p.NtfyServer = withServer ? server_.Url() : "";
        // The fill belongs to a simulated session, so pushes for simulated orders are switched on;
        // otherwise the server setting would not be what decides.
        p.NtfySimulatedOrders = true;
        const fs::path file = folder_.Path() / "preferences.json";
        const vc::test::FixtureWrites fixture;  // the test's own files
        vc::core::settings::PreferencesStore(file).Save(p);
        ChartWindow::Inputs inputs;
        inputs.Symbol = "ES";
        inputs.Ibkr = &connection;
        inputs.PreferencesFile = file;
        inputs.Alerts = &log_;
        ChartWindow window(std::move(inputs));
        ASSERT_NE(window.MainTradingPanel(), nullptr);
        // The fill is handed to the window directly, so the test needs no order and no market
        // price.
        window.RecordTradeFill(window.MainTradingPanel(),
                               vc::core::brokers::ExecutionReport{vc::core::brokers::Side::Buy, 1, 5000.25,
                                                                  system_clock::now(), "SIM-1", std::nullopt});
        // A wait of zero only asks whether a post is still under way. Without a server there must
        // be none at once; with one, either answer is accepted and the longer wait below settles
        // it.
        EXPECT_TRUE(NtfyClient::WaitForPosts(milliseconds(0)) || withServer) << "nothing started without a server";
        ASSERT_TRUE(NtfyClient::WaitForPosts(seconds(5)));
        window.CloseConfirmed();
    }
    ASSERT_EQ(server_.Requests().size(), 1u);
    // The whole body is compared, so any added detail, such as an account, would fail. The chart
    // is on ES, but the push names MES, the contract the panel trades.
    EXPECT_EQ(server_.Requests()[0].Body,
              NtfyClient::Body("vc-fill-tema", "VeltranoCharts: orden ejecutada", "Compra 1 MES @ 5000.25"));
}

TEST_F(ChartWindowAlertsTest, NoEntryAlertWithoutAVisibleCrtThatAlertsAndNoPushWhenIndicatorAlertsAreOff) {
    CrtSettings quiet;
    quiet.AlertOnEntry = false;
    // Alerts counts log entries and Posts counts pushes. The first three rows stop the alert
    // itself, so both are zero. The last stops only the push, so the entry is still logged.
    const struct {
        const char* Name;
        ActiveIndicators Indicators;
        bool Push;
        std::size_t Alerts;
        std::size_t Posts;
    } cases[] = {
        {"no crt entry", ActiveIndicators::Defaults(), true, 0, 0},
        {"crt hidden", ActiveIndicators::Defaults().Add("crt").SetVisible("crt", false), true, 0, 0},
        {"alert on entry off", ActiveIndicators::Defaults().Add("crt").SetSettings("crt", quiet), true, 0, 0},
        {"indicator pushes off", ActiveIndicators::Defaults().Add("crt"), false, 1, 0},
    };
    for (const auto& c : cases) {
        log_.Clear();
        // The log can be emptied for each case, but the server keeps its requests, so the count
        // from before is subtracted below.
        const std::size_t posts = server_.Requests().size();
        // A new window for each case, as a window does not announce a setup twice and every case
        // uses the same one.
        auto window = Window(c.Push, c.Indicators);
        window->CheckCrtEntryAlerts(WithSetups({CrtSetup(-1, CrtStatus::Confirmed, T0 + 2700)}));
        EXPECT_EQ(log_.Entries().size(), c.Alerts) << c.Name;
        // Waits before counting, so that a push sent by mistake has time to arrive and be seen.
        ASSERT_TRUE(NtfyClient::WaitForPosts(seconds(5)));
        EXPECT_EQ(server_.Requests().size() - posts, c.Posts) << c.Name;
    }
    // The entry left by the last case, the only one that logs. It also covers the bearish wording,
    // "bajista", for direction -1.
    EXPECT_EQ(log_.Entries().front().Message, "CRT bajista · ES — Entrada 6802.00 · SL 6799.00 · TP 6806.50");
}

}  // namespace
