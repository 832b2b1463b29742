/*
 * Runs the whole application in process on a throwaway data folder and checks what its windows,
 * dialogs and notices show and what stays on disk. The AppTest fixture owns the folder, the log
 * and the App: a test puts its files in place, calls Start(), which turns the event loop until the
 * start-up is done, and the destructor takes the App down before the log. Windows, dialogs and
 * posted changes arrive over several turns of the loop, so expectations on them wait with
 * RunUntil. Tests of a second run destroy the first App and start another on the same folder;
 * those that need a broker use a loopback gateway.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include "App/App.h"
#include "App/AutoStrategies/ChartStrategies.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chains/OptionChainState.h"
#include "App/Chains/OptionChainWindow.h"
#include "App/Chains/OptionOrderDialog.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "App/Panel/PanelTabs.h"
#include "App/Panel/LeftPanel.h"
#include "App/Panel/QuotesTab.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/ConnectionsDialog.h"
#include "App/Connections/IbkrStatusBar.h"
#include "App/Diary/DiaryWindow.h"
#include "App/Greeks/GreeksWindow.h"
#include "App/Splash/SplashWindow.h"
#include "App/Trading/ExitDialog.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/ChartGroup.h"
#include "Core/Common/AppLog.h"
#include "Core/AutoStrategies/AutoStrategySettingsStore.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Core/Market/Timeframes.h"
#include "Core/Settings/WorkspaceLayoutStore.h"
#include "Storage/HistoryCache.h"
#include "Storage/TickStore.h"
#include "Support/CandleFace.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/GatewayProfile.h"
#include "Support/Pictures.h"
#include "Support/ProgramLoop.h"
#include "Support/RunAwaitable.h"
#include "Support/RunUntil.h"
#include "Support/ScreenSize.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/MenuEntries.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"
#include "Support/Saved.h"

using namespace std::chrono;
using vc::app::App;
using vc::app::ChartWindow;
using vc::app::ConfirmDialog;
using vc::app::trading::ExitDialog;
using vc::core::common::AppLog;
using vc::core::indicators::ActiveIndicators;
using vc::core::settings::WindowLayout;
using vc::core::settings::WorkspaceLayout;
using vc::core::settings::WorkspaceLayoutStore;
namespace fs = std::filesystem;

namespace {

using vc::test::RunUntil;

// The start-up's notice of the user's files, once it is up.
QMessageBox* FileNoticesBox() {
    // The box is recognised by its object name among the top-level widgets. Asking for isVisible()
    // as well keeps a box that was closed but is not deleted yet from counting as up.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "fileNotices" && box->isVisible())
            return box;
    // Null means "not yet", so the function serves directly as a RunUntil condition. Callers
    // assert that wait before they read text(), since a null here would otherwise be dereferenced.
    return nullptr;
}

// Fixture for one run of the application. Nothing is started by the constructor, so that a test
// can first write the files the start is meant to find; most tests then go through Start(), while
// a few build app_ themselves to look at a start-up half way or to open windows without one.
class AppTest : public ::testing::Test {
protected:
    // The log is configured inside the data folder and its path kept in log_, which lets tests
    // read back what was logged. This happens once per test, so log_ stays valid even where a test
    // later points data_ at another folder.
    AppTest() : data_(folder_.Path() / "VeltranoCharts") {
        fs::create_directories(data_);
        log_ = AppLog::Configure(data_ / "logs");
        // The acceptance is stored in a file of this data folder, so it holds for this folder
        // alone. A test that moves data_ has to accept the terms again there, as the one on
        // databases that cannot be opened does.
        vc::core::legal::LegalAcceptance(data_ / "legal_acceptance.json").AcceptTerms();
    }
    ~AppTest() override {
        // The App goes first, while the log is still open for whatever its destruction writes.
        // Widgets handed to deleteLater() are then deleted by the explicit sendPostedEvents: no
        // event loop runs between two tests, so they could otherwise survive into the next one and
        // be found among its top-level widgets.
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(vc::test::QuitFlagLeft()) << "an exit taken outside the program's loop ends every later dialog at once";
        AppLog::Shutdown();
    }
    fs::path WorkspaceFile() const { return data_ / "workspace.net.json"; }
    // Writes through the same store the tests later load with, so the layouts reach the file in
    // its own format. It has to be called before the App starts, because the windows are restored
    // from the file during the start-up; the order of the vector is the order of the windows, the
    // first being the main one.
    void WriteWorkspace(const std::vector<WindowLayout>& windows) {
        WorkspaceLayoutStore(WorkspaceFile()).Save(WorkspaceLayout{windows});
    }
    // Builds the App on data_ and returns once StartupDone() holds. The new App is constructed
    // before the assignment destroys an old one, so a test that restarts must reset app_ first or
    // two Apps share the folder for a moment. The wait is an EXPECT, so on a timeout the test
    // fails but still goes on with the App as it is.
    App& Start() {
        app_ = std::make_unique<App>(data_);
        app_->StartApplication();
        // The windows are built over several turns of the event loop.
        EXPECT_TRUE(vc::test::RunUntil([&] { return app_->StartupDone(); }));
        return *app_;
    }
    // Starts the application connected to the loopback gateway, its ES window subscribed to the
    // trades.
    App& StartOnGateway(vc::test::FakeTwsGateway& fake) {
        // The order matters: the profile has to be in the data folder when the App starts, and the
        // gateway needs its contract answer before the connection asks for it.
        vc::test::AddGatewayProfile(data_, fake.Port());
        fake.SetContractDetails({vc::test::EsContract("20991218")});
        App& app = Start();
        // An empty optional is the outcome of a connection that worked; anything else is the
        // problem, which the failure message then prints.
        EXPECT_EQ(vc::test::RunAwaitable(app.Ibkr().ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})),
                  std::nullopt);
        // Trades sent before the window has subscribed would reach nobody, so this waits for both
        // tick subscriptions. The checks in here are EXPECTs and cannot end the calling test,
        // which is why callers look at HasFailure() before they send anything.
        EXPECT_TRUE(vc::test::RunUntil([&] { return fake.TickSubscriptions().size() == 2; }, std::chrono::seconds(40)));
        return app;
    }
    // Starts from the default window and replaces just the place, size, symbol and timeframe.
    // Everything else, such as the history days or the side timeframes, keeps its default, so a
    // test sets on the result the one extra field it is about.
    static WindowLayout Layout(std::string symbol, std::string timeframe, int x, int y, double w, double h) {
        WindowLayout l = WindowLayout::DefaultWindow();
        l.Symbol = std::move(symbol);
        l.TimeframeCode = std::move(timeframe);
        l.X = x;
        l.Y = y;
        l.Width = w;
        l.Height = h;
        return l;
    }
    // Waits until the engine publishes a snapshot whose overlays come from the visible items of
    // the set (in order), and returns their keys.
    static std::vector<std::string> OverlayKeys(vc::core::chart::ChartEngine& engine, const ActiveIndicators& set) {
        // The expected keys are the visible items in the order of the set. A set with sma, a
        // hidden crt and vwap gives {"sma", "vwap"}, and the snapshot has to match that exactly,
        // order included.
        std::vector<std::string> wanted;
        for (const auto& item : set.Items())
            if (item.Visible) wanted.push_back(item.Key);
        std::vector<std::string> keys;
        // The keys are cleared on every turn, since each snapshot has to be judged alone and not
        // added to the one before. When the wait runs out, the last keys seen are returned, so the
        // caller's comparison shows what the engine did publish instead of a bare timeout.
        RunUntil([&] {
            keys.clear();
            if (const auto overlays = engine.Latest()->Overlays)
                for (const auto& overlay : *overlays) keys.push_back(overlay.Key);
            return keys == wanted;
        });
        return keys;
    }
    // Waits for a child of type T anywhere below the parent and gives null if none appears in
    // time. The search goes by type and not by visibility: a dialog that was answered but is not
    // deleted yet would be found again, so a test that expects a second dialog of the same type
    // has to flush the deferred deletes in between.
    template <class T>
    static T* Dialog(QWidget* parent) {
        T* found = nullptr;
        RunUntil([&] { return (found = parent->findChild<T*>()) != nullptr; });
        return found;
    }

    // The order of these members is part of the fixture: data_ is computed from folder_ in the
    // initialiser list, so folder_ has to be declared first. Being last, app_ would also be
    // destroyed before the folder its files are in.
    vc::test::TempFolder folder_;
    fs::path data_;
    fs::path log_;
    std::unique_ptr<App> app_;
};

TEST_F(AppTest, FirstStartOpensOneSimulatedESWindowThatLiftsItsCoverWithTheFirstCandles) {
    App& app = Start();
    ASSERT_EQ(app.Windows().size(), 1u);
    ChartWindow* w = app.Windows()[0];
    EXPECT_TRUE(w->IsMain());
    EXPECT_EQ(w->Instrument().Symbol, "ES");
    EXPECT_EQ(w->Timeframe().Code, "M5");
    EXPECT_EQ(w->size(), QSize(1100, 700));
    EXPECT_EQ(w->windowTitle(), "VeltranoCharts · ES · Simulado");
    // The simulated market is made off the UI thread and may be ready before the start ends: the
    // cover is shown until the chart has candles, and lifts only then.
    const auto candles = [w] {
        // Zero stands both for "no snapshot yet" and for an empty one; in either case the chart
        // has nothing to draw.
        const auto latest = w->MainEngine().Latest();
        return latest ? latest->Candles.Count() : 0;
    };
    // Empty until the cover is seen to lift, which keeps "never lifted" apart from "lifted over 0
    // candles": the first fails the ASSERT below, the second the check for more than 0.
    std::optional<int> candlesWhenLifted;
    // The count is taken inside the signal, at the moment the cover goes, because candles that
    // arrive a little later would hide a cover that lifted too early. The first lift is the one
    // that counts, hence the test on the optional.
    QObject::connect(w->MainShield(), &vc::app::chart::LoadingShield::Hidden, w, [&] {
        if (!candlesWhenLifted) candlesWhenLifted = candles();
    });
    // No event is processed between the connection above and this line, so one of two cases holds:
    // the cover is still up and its signal will come, or it went before anybody listened and the
    // count is taken here instead.
    if (w->MainShield()->isVisible())
        EXPECT_EQ(w->MainShield()->TitleText(), "Generando datos simulados…");
    else
        candlesWhenLifted = candles();
    EXPECT_TRUE(RunUntil([&] { return !w->MainShield()->isVisible(); }));
    ASSERT_TRUE(candlesWhenLifted);
    EXPECT_GT(*candlesWhenLifted, 0) << "the cover lifted over a blank chart";
    // Candles in the engine do not prove a picture, so the chart's own count of painted frames is
    // waited for as well.
    EXPECT_TRUE(RunUntil([&] { return w->MainChart()->FramesPainted() > 0; }));
    EXPECT_GT(w->MainEngine().Latest()->Candles.Count(), 100);
    // The left panel edits the application's copy groups.
    ASSERT_NE(w->LeftPanel(), nullptr);
    QStringList tabs;
    for (int i = 0; i < w->LeftPanel()->Tabs()->Count(); ++i) tabs << w->LeftPanel()->Tabs()->HeaderText(i);
    EXPECT_TRUE(tabs.contains(QStringLiteral("Grupos"))) << tabs.join(" | ").toStdString();
}

TEST_F(AppTest, TheFirstWindowOpensCentredAndCtrlNKeepsTheNewWindowOnItsScreen) {
    App& app = Start();
    ChartWindow* main = app.Windows()[0];
    const QRect area = main->screen()->availableGeometry();
    // Half of what the window leaves free goes on each side. On a 1920 × 1080 area starting at 0,0
    // a window of 1100 × 700 belongs at (1920 - 1100) / 2 = 410 and (1080 - 700) / 2 = 190. The
    // area's own origin is added because a panel or a second screen can shift it.
    EXPECT_EQ(main->pos(), QPoint(area.x() + (area.width() - main->width()) / 2,
                                  area.y() + (area.height() - main->height()) / 2));

    // A window filling its screen: Ctrl+N opens the next one 30 px further, but never past the edge.
    main->setGeometry(area);
    // setGeometry places the window without its frame, so the frame's edge need not fall exactly
    // on the area's. Within 40 px of the bottom is near enough for the step of the next window to
    // run into the edge.
    ASSERT_TRUE(RunUntil([&] { return main->frameGeometry().bottom() >= area.bottom() - 40; }));
    QKeyEvent ctrlN(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
    // sendEvent delivers the key at once, without the event loop, so the new window can be counted
    // on the next line. Being shown may take longer and is waited for.
    QApplication::sendEvent(main, &ctrlN);
    ASSERT_EQ(app.Windows().size(), 2u);
    ChartWindow* added = app.Windows()[1];
    RunUntil([&] { return added->isVisible(); });
    EXPECT_TRUE(area.contains(added->frameGeometry())) << added->frameGeometry().x() << "," << added->frameGeometry().y()
                                                       << " " << added->frameGeometry().width() << "x"
                                                       << added->frameGeometry().height();
}

// Closed candles of two charts at the same open times (each chart's forming one left out): how
// many both show and the first pair that differs.
struct SharedCandles {
    // Stays 0 when either chart has no snapshot or they share no open time. An empty Differ says
    // nothing in that case, so callers also ask for a minimum here.
    int Compared = 0;
    std::string Differ;
};
// The first chart's closed candles are indexed by open time and the second's looked up in that
// index. A candle that only one of them has is passed over, so charts whose histories start at
// different times still compare; a candle both have must be equal as a whole.
SharedCandles CompareClosedCandles(const vc::core::chart::ChartEngine& a, const vc::core::chart::ChartEngine& b) {
    SharedCandles result;
    const auto one = a.Latest(), other = b.Latest();
    if (!one || !other) return result;
    // The open times serve as exact keys although they are doubles: two charts of one market and
    // timeframe should give a candle the very same time. A small deviation would show up as too
    // few compared candles.
    std::map<double, vc::test::CandleFace> faces;
    for (const vc::test::CandleFace& face : vc::test::Faces(one->Candles, true)) faces.emplace(face.OpenTime, face);
    for (const vc::test::CandleFace& face : vc::test::Faces(other->Candles, true)) {
        const auto it = faces.find(face.OpenTime);
        if (it == faces.end()) continue;
        ++result.Compared;
        // The first pair that differs is kept as text and later ones are left out, which keeps the
        // failure message short, while the counting goes on to the end.
        if (result.Differ.empty() && !(it->second == face)) {
            std::ostringstream text;
            text << std::string(one->Timeframe.Code) << " " << it->second << " / " << face;
            result.Differ = text.str();
        }
    }
    return result;
}

// Archivo → Nueva ventana on a window that fills a 1100 × 700 or a 1280 × 800 screen: the new
// window shows the first one's market (every chart's closed candles are the other window's at the
// same times) and opens 30 px right of and below it, smaller, inside the screen: both are seen.
TEST_F(AppTest, ANewWindowShowsTheSameMarketAndOpensWhereBothAreSeen) {
    const vc::test::ScreenSize screen(1100, 700);
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700)});
    App& app = Start();
    ChartWindow* main = app.Windows()[0];
    // Main chart first, then the two side panes. The order has to be the same for both windows,
    // because the comparison below pairs their charts by index.
    const auto charts = [](ChartWindow* w) {
        return std::vector<vc::core::chart::ChartEngine*>{&w->MainEngine(), w->Side(0)->Engine().get(),
                                                          w->Side(1)->Engine().get()};
    };
    // A chart without a snapshot counts as not filled. All three charts have to hold 20 candles,
    // for the comparison asks for as many shared ones in each.
    const auto filled = [&](ChartWindow* w) {
        for (vc::core::chart::ChartEngine* engine : charts(w)) {
            const auto latest = engine->Latest();
            if (!latest || latest->Candles.Count() < 20) return false;
        }
        return true;
    };
    for (const QSize size : {QSize(1100, 700), QSize(1280, 800)}) {
        // Made anew on each turn of the loop, so that the screen has the size under test before
        // the window is fitted to it.
        const vc::test::ScreenSize sized(size.width(), size.height());
        const QRect area = vc::test::ScreenSize::Area();
        // The window's frame on the whole area.
        const QRect inside = main->geometry(), frame = main->frameGeometry();
        // setGeometry takes the rectangle inside the frame, so the frame's present borders are cut
        // off the area first. With a title bar of 30 px and side borders of 1 px, the inside is
        // placed 30 px down and 1 px in, and the frame then covers the area exactly. Passing the
        // area itself would push the title bar out of the screen.
        main->setGeometry(area.marginsRemoved(QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                                                       frame.right() - inside.right(), frame.bottom() - inside.bottom())));
        ASSERT_TRUE(RunUntil([&] { return main->frameGeometry() == area; })) << size.width();
        QAction* entry = vc::test::MenuEntry(*main, QStringLiteral("&Archivo"), QStringLiteral("Nueva ventana\tCtrl+N"));
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        // A new window is added at the end of the list, so back() is the one just opened; the
        // check against main catches an entry that opened nothing.
        ChartWindow* added = app.Windows().back();
        ASSERT_NE(added, main);
        ASSERT_TRUE(RunUntil([&] { return added->isVisible(); }));
        const QRect first = main->frameGeometry(), second = added->frameGeometry();
        const auto text = [](const QRect& r) {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                   std::to_string(r.height());
        };
        EXPECT_TRUE(area.contains(second)) << text(second);
        // The first window covers the whole screen, so a second one 30 px further both ways has at
        // most 1070 × 670 left on the 1100 × 700 screen. This check together with the containment
        // above therefore also proves that the new window was made smaller.
        EXPECT_GE(second.left() - first.left(), 30) << text(first) << " / " << text(second);
        EXPECT_GE(second.top() - first.top(), 30) << text(first) << " / " << text(second);

        ASSERT_TRUE(RunUntil([&] { return filled(main) && filled(added); }));
        for (std::size_t chart = 0; chart < 3; ++chart) {
            const SharedCandles shared = CompareClosedCandles(*charts(main)[chart], *charts(added)[chart]);
            EXPECT_GE(shared.Compared, 20) << "chart " << chart;
            EXPECT_EQ(shared.Differ, "") << "chart " << chart << " at " << size.width();
        }
        // The added window is closed without a question and really deleted before the next size,
        // so the second turn again starts from the main window alone and its back() is again the
        // new one.
        added->CloseConfirmed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AppTest, WindowsGiveTheirEnginesAndChartsTheIndicatorSetsOfTheirFiles) {
    // First start: no files, the default sets; the averages are computed and the charts show the
    // bar timer.
    App& app = Start();
    ChartWindow* w = app.Windows()[0];
    // With no files in the folder the windows must take the built-in sets. The two side panes
    // differ in the number their defaults are made with, 34 for the first and 200 for the second,
    // so swapped panes would be noticed.
    EXPECT_EQ(w->Indicators().Items(), ActiveIndicators::Defaults().Items());
    EXPECT_EQ(w->Side(0)->Indicators().Items(), ActiveIndicators::SidePaneDefaults(34).Items());
    EXPECT_EQ(w->Side(1)->Indicators().Items(), ActiveIndicators::SidePaneDefaults(200).Items());
    EXPECT_EQ(OverlayKeys(w->MainEngine(), w->Indicators()),
              (std::vector<std::string>{"sma", "fvg", "stacked", "vwap", "absorption", "big_trades", "bar_timer"}));
    // The SMA line, once the history is in.
    EXPECT_TRUE(RunUntil([&] {
        // The first overlay is the SMA, as the key order just checked says. An overlay can be
        // published before the history has given it a line, so its closed segments are waited for
        // too.
        const auto overlays = w->MainEngine().Latest()->Overlays;
        return overlays && !overlays->empty() && !overlays->front().Closed.Segments().empty();
    }));
    EXPECT_EQ(OverlayKeys(*w->Side(1)->Engine(), w->Side(1)->Indicators()).front(), "ema");
    for (auto* chart : w->AllCharts()) {
        EXPECT_TRUE(chart->BarTimer());
        EXPECT_FALSE(chart->Crt());
    }

    // A hidden "crt" entry still reaches the chart, a hidden "bar_timer" entry does not; neither
    // is computed. The main window writes its file; a second window reads it and never writes.
    const auto set = ActiveIndicators::Defaults().Add("crt").SetVisible("crt", false).SetVisible("bar_timer", false);
    // The second argument asks for the set to be saved besides being applied. Here it is true on
    // the main window, and the file read back further down has to hold this very set, with its
    // hidden entries.
    w->ApplyIndicators(set, true);
    EXPECT_TRUE(w->MainChart()->Crt());
    EXPECT_FALSE(w->MainChart()->BarTimer());
    // Both "crt" and "bar_timer" are hidden, so the seven default keys shrink to six and crt is
    // not added. What the chart itself draws is decided separately, as the two checks above show.
    EXPECT_EQ(OverlayKeys(w->MainEngine(), set),
              (std::vector<std::string>{"sma", "fvg", "stacked", "vwap", "absorption", "big_trades"}));
    EXPECT_FALSE(w->MainEngine().Latest()->CrtResults && !w->MainEngine().Latest()->CrtResults->empty());
    // Settings of another type than the entry's indicator declares count as none.
    w->ApplyIndicators(ActiveIndicators::Defaults()
                           .Add("crt")
                           .SetSettings("crt", vc::core::indicators::BarTimerSettings{})
                           .SetSettings("bar_timer", vc::core::indicators::CrtSettings{}),
                       false);
    EXPECT_FALSE(w->MainChart()->Crt());
    EXPECT_FALSE(w->MainChart()->BarTimer());
    w->ApplyIndicators(set, false);
    // Kept as raw text and not just parsed, because the writes tried by the second window are
    // judged by the file staying identical byte for byte.
    const std::string saved = vc::test::ReadSaved(data_ / "indicators.json");
    EXPECT_EQ(ActiveIndicators::FromJson(saved).Items(), set.Items());

    ChartWindow* second = app.OpenWindow("NQ", std::nullopt, std::nullopt, std::nullopt, false);
    EXPECT_EQ(second->Indicators().Items(), set.Items());
    EXPECT_FALSE(second->Side(0)->OwnIndicatorsFile());
    // Both calls ask for a save with true, and yet neither may reach the disk: the window is not
    // the main one. The main file has to stay as it was and no file for the side pane may appear.
    second->ApplyIndicators(ActiveIndicators::Defaults(), true);
    second->Side(0)->Apply(ActiveIndicators::Defaults(), true);
    EXPECT_EQ(vc::test::ReadAll(data_ / "indicators.json"), saved);
    EXPECT_FALSE(fs::exists(data_ / "indicators-side1.json"));
    // The same call on the main window's pane does write, to a file of that pane's own. The third
    // window, opened afterwards, then reads 50 for the first pane and still the default 200 for
    // the second, which has no file.
    w->Side(0)->Apply(ActiveIndicators::SidePaneDefaults(50), true);
    EXPECT_EQ(ActiveIndicators::Load(data_ / "indicators-side1.json").Items(), ActiveIndicators::SidePaneDefaults(50).Items());
    ChartWindow* third = app.OpenWindow("ES", std::nullopt, std::nullopt, std::nullopt, false);
    EXPECT_EQ(third->Side(0)->Indicators().Items(), ActiveIndicators::SidePaneDefaults(50).Items());
    EXPECT_EQ(third->Side(1)->Indicators().Items(), ActiveIndicators::SidePaneDefaults(200).Items());
}

TEST_F(AppTest, ASavedWorkspaceReopensItsWindowsAndUnknownNamesOpenOnES_M5WithTheReasonLogged) {
    const vc::test::ScreenSize screen(1920, 1080);
    // The three windows fit on the 1920 × 1080 screen set above (the main one ends at 40 + 1000 =
    // 1040 and 30 + 650 = 680), so the positions can be compared as saved and nothing is moved
    // inside.
    WindowLayout second = Layout("NQ", "M15", 200, 120, 900, 640);
    second.HistoryDays = 7;
    WriteWorkspace({Layout("CL", "H1", 40, 30, 1000, 650), second, Layout("XYZ", "H4", 10, 10, 800, 500)});
    App& app = Start();
    ASSERT_EQ(app.Windows().size(), 3u);
    const ChartWindow* main = app.Windows()[0];
    EXPECT_TRUE(main->IsMain());
    EXPECT_EQ(main->Instrument().Symbol, "CL");
    EXPECT_EQ(main->Timeframe().Code, "H1");
    EXPECT_EQ(main->pos(), QPoint(40, 30));
    EXPECT_EQ(main->size(), QSize(1000, 650));
    EXPECT_EQ(app.Windows()[1]->Instrument().Symbol, "NQ");
    EXPECT_EQ(app.Windows()[1]->HistoryDays(), 7);
    // An unknown symbol costs the window its timeframe too: H4 is a known one, yet the replacement
    // is ES on M5 as a whole.
    EXPECT_EQ(app.Windows()[2]->Instrument().Symbol, "ES");
    EXPECT_EQ(app.Windows()[2]->Timeframe().Code, "M5");

    // Saving without changes writes the same windows back, in order.
    app.SaveWorkspace();
    // What goes back to the file is what the windows show, so the third entry is now ES and the
    // unknown name is gone from the file after the first save.
    const auto saved = WorkspaceLayoutStore(WorkspaceFile()).Load();
    ASSERT_EQ(saved.Windows.size(), 3u);
    EXPECT_EQ(saved.Windows[0].Symbol, "CL");
    EXPECT_EQ(saved.Windows[0].TimeframeCode, "H1");
    EXPECT_EQ(saved.Windows[0].X, 40);
    EXPECT_EQ(saved.Windows[0].Width, 1000);
    EXPECT_EQ(saved.Windows[1].HistoryDays, 7);
    EXPECT_EQ(saved.Windows[2].Symbol, "ES");

    const std::string log = vc::test::ReadAll(log_);
    EXPECT_NE(log.find("instrumento desconocido \"XYZ\"; se abre en ES M5"), std::string::npos) << log;
}

// A workspace saved on a 1280 × 800 screen (the window centred there) reopened on a 1100 × 700
// one: the window is brought whole inside the screen, its status bar and toolbar in sight.
TEST_F(AppTest, AWindowSavedOnALargerScreenReopensWholeInsideTheSmallerOne) {
    const vc::test::ScreenSize screen(1100, 700);
    // The first window would end at 89 + 1100 = 1189 and 49 + 700 = 749, beyond both edges of a
    // 1100 × 700 screen, and has to be moved or shrunk. The second ends at 930 and 620, fits, and
    // must therefore keep its position to the pixel.
    WriteWorkspace({Layout("ES", "M5", 89, 49, 1100, 700), Layout("NQ", "M5", 30, 20, 900, 600)});
    App& app = Start();
    ChartWindow* main = app.Windows()[0];
    const QRect area = main->screen()->availableGeometry();
    // The start-up ends before the window need have its final frame, so visibility and containment
    // are waited for together; the message gives the last rectangle seen.
    ASSERT_TRUE(RunUntil([&] { return main->isVisible() && area.contains(main->frameGeometry()); }))
        << main->frameGeometry().x() << "," << main->frameGeometry().y() << " " << main->frameGeometry().width()
        << "x" << main->frameGeometry().height();
    EXPECT_TRUE(vc::test::ScreenSize::Whole(main->StatusBar()));
    // One that fits stays where it was saved.
    EXPECT_EQ(app.Windows()[1]->pos(), QPoint(30, 20));
}

// The notes of the workspace store on windows that cannot reopen as saved reach the start-up's
// notice of the user's files and the alerts, not only the log.
TEST_F(AppTest, WindowsThatCannotReopenAsSavedAreToldAtStartInTheNoticeAndTheAlerts) {
    WriteWorkspace({Layout("NQ", "M15", 0, 0, 900, 600), Layout("XYZ", "H4", 10, 10, 800, 500),
                    Layout("GC", "M7", 20, 20, 800, 500)});
    App& app = Start();
    ASSERT_TRUE(RunUntil([] { return FileNoticesBox() != nullptr; }));
    const std::string text = FileNoticesBox()->text().toStdString();
    // The windows are counted from 1 in these texts. The two cases differ on purpose: an unknown
    // symbol replaces symbol and timeframe, an unknown timeframe alone is replaced and GC stays.
    const std::vector<std::string> told = {
        R"(«workspace.net.json»: ventana 2: instrumento desconocido "XYZ"; se abre en ES M5.)",
        R"(«workspace.net.json»: ventana 3: temporalidad desconocida "M7"; se abre en M5.)"};
    std::vector<std::string> alerts;
    for (const auto& entry : app.Alerts().Entries()) alerts.push_back(entry.Message);
    // The notice puts a bullet before each line, while an alert holds exactly the line and nothing
    // else, hence the search in the one and the comparison in the other.
    for (const std::string& line : told) {
        EXPECT_NE(text.find("• " + line), std::string::npos) << text;
        EXPECT_NE(std::find(alerts.begin(), alerts.end(), line), alerts.end()) << line;
    }
    EXPECT_EQ(app.Windows().at(1)->Instrument().Symbol, "ES");
    EXPECT_EQ(app.Windows().at(2)->Timeframe().Code, "M5");
    vc::test::KeepPicture(FileNoticesBox()->grab().toImage(), "file-notices-workspace-windows.png");
    FileNoticesBox()->close();
}

TEST_F(AppTest, AWindowOnACustomInstrumentOfTheFavouritesReopensOnIt) {
    // The custom instruments have to be known before the names in the workspace are checked. Were
    // the order the other way round, APPCUSTOM would count as unknown and the window would open on
    // ES.
    vc::test::WriteAll(data_ / "favorites.json", R"({"favorites": ["ES"], "custom": [{"symbol": "APPCUSTOM",
        "description": "Propio", "exchange": "CME", "tick_size": 0.5, "point_value": 2}]})");
    WriteWorkspace({Layout("APPCUSTOM", "M15", 10, 20, 900, 600)});
    App& app = Start();
    ASSERT_EQ(app.Windows().size(), 1u);
    EXPECT_EQ(app.Windows()[0]->Instrument().Symbol, "APPCUSTOM");
    EXPECT_EQ(app.Windows()[0]->Timeframe().Code, "M15");
    app.SaveWorkspace();
    EXPECT_EQ(WorkspaceLayoutStore(WorkspaceFile()).Load().Windows.at(0).Symbol, "APPCUSTOM");
}

TEST_F(AppTest, AbsurdCustomInstrumentsOfTheFavouritesAreRefusedAndTheProgramStartsOnES) {
    // Custom instruments whose tick, start price or point value no chart can hold, and one whose
    // default start price lies beyond the 32-bit grid of its tick.
    struct Case {
        std::string Symbol;
        std::string Entry;  // its custom entry besides the symbol
        bool Loads;
        std::string Told;  // after "«favorites.json»: "
    };
    // The two price limits told here are the same number of ticks, a thousand million: 0.25 ×
    // 1000000000 = 250000000 and 0.00000001 × 1000000000 = 10. APPHUGE names a price beyond its
    // limit and is refused; APPFINE also asks for too much, 100 against 10, but is loaded with the
    // limit itself. So Loads is true for one case out of four.
    const std::vector<Case> cases = {
        {"APPHUGE", R"("tick_size": 0.25, "simulated_start_price": 1e15)", false,
         "el instrumento «APPHUGE» no se carga: el precio inicial simulado (1000000000000000) tiene que ser un número de "
         "250000000 como mucho con un tick de 0.25"},
        {"APPVALUE", R"("tick_size": 0.25, "point_value": 1e308)", false,
         "el instrumento «APPVALUE» no se carga: el valor del punto (1E+308)"},
        {"APPFINE", R"("tick_size": 1e-8, "simulated_start_price": 100)", true,
         "el instrumento «APPFINE»: «simulated_start_price» vale 100, más de lo que cabe con un tick de 0.00000001 (10 "
         "como mucho); se usa 10."},
        {"APPCOARSE", R"("tick_size": 1e308)", false,
         "el instrumento «APPCOARSE» no se carga: el tamaño de tick (1E+308) tiene que ser un número de 1000000 como "
         "mucho"},
    };
    // Three lists grow side by side: the favourites, which begin with ES and get a comma before
    // each name, and the custom entries and the windows, which start empty and so get a comma from
    // the second on. Each case gets one window, in order, so window i later belongs to case i.
    std::string favourites = R"({"favorites": ["ES")", custom, windows;
    for (const Case& c : cases) {
        favourites += ", \"" + c.Symbol + "\"";
        custom += std::string(custom.empty() ? "" : ", ") + R"({"symbol": ")" + c.Symbol + "\", " + c.Entry + "}";
        windows += std::string(windows.empty() ? "" : ", ") + R"({"symbol": ")" + c.Symbol + R"(", "timeframe": "M5"})";
    }
    vc::test::WriteAll(data_ / "favorites.json", favourites + R"(], "custom": [)" + custom + "]}");
    // Remembered as text to prove at the end that refusing an instrument does not rewrite the
    // user's file.
    const std::string written = vc::test::ReadAll(data_ / "favorites.json");
    vc::test::WriteAll(WorkspaceFile(), R"({"windows": [)" + windows + "]}");
    App& app = Start();
    ASSERT_TRUE(RunUntil([&] { return app.Windows().size() == cases.size() && FileNoticesBox() != nullptr; }));
    const std::string text = FileNoticesBox()->text().toStdString();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Symbol);
        ChartWindow* window = app.Windows()[i];
        EXPECT_EQ(window->Instrument().Symbol, c.Loads ? c.Symbol : "ES");
        ASSERT_TRUE(RunUntil([&] { return window->MainEngine().Latest() && window->MainEngine().Latest()->Candles.size() > 0; }));
        if (c.Loads) {  // on the grid near the start price used, not pinned at the grid's end (21.47)
            const auto& candles = window->MainEngine().Latest()->Candles;
            // The start price in use is 10, so the last close has to lie near it. The end of a
            // 32-bit grid with this tick would be 2147483647 × 0.00000001, about 21.47, well
            // outside the 9 to 11 allowed here.
            const double close = candles[candles.Count() - 1].Close();
            EXPECT_GT(close, 9);
            EXPECT_LT(close, 11);
        }
        EXPECT_NE(text.find("«favorites.json»: " + c.Told), std::string::npos) << text;
        // findData gives -1 for an entry that is not in the box. A refused instrument must be
        // missing from the choice of symbols, and a loaded one must be there.
        EXPECT_EQ(window->SymbolBox()->findData(QString::fromStdString(c.Symbol)) >= 0, c.Loads);
    }
    EXPECT_EQ(vc::test::ReadAll(data_ / "favorites.json"), written);  // kept as written
    vc::test::KeepPicture(FileNoticesBox()->grab().toImage(), "file-notices-custom-instruments.png");
    vc::test::KeepPicture(app.Windows()[0]->grab().toImage(), "window-after-refused-custom-instruments.png");
    FileNoticesBox()->close();
}

TEST_F(AppTest, WindowsOpenWithTheLayoutsValuesOrTheDefaults) {
    // The App is built but StartApplication() is not called, so no workspace is restored and the
    // windows here are exactly those the test opens.
    app_ = std::make_unique<App>(data_);
    ChartWindow* plain = app_->OpenWindow("ES", std::nullopt, std::nullopt, std::nullopt, false);
    EXPECT_EQ(plain->Timeframe().Code, "M5");
    EXPECT_EQ(plain->HistoryDays(), vc::core::market::Timeframes::M5.DefaultHistoryDays);
    EXPECT_EQ(plain->size(), QSize(1100, 700));
    EXPECT_EQ(plain->Group().SideTimeframe(0, plain->Timeframe()).Code, "H1");
    EXPECT_EQ(plain->Group().SideTimeframe(1, plain->Timeframe()).Code, "D1");

    struct Case {
        int Days;
        int Expected;
    };
    const int fallback = vc::core::market::Timeframes::M5.DefaultHistoryDays;
    // The usable range is 1 to 3650 days. The cases are its two ends, which are kept, and the
    // values just outside, 0 and 3651, which fall back to the default of the timeframe.
    for (const Case c : {Case{0, fallback}, Case{3651, fallback}, Case{1, 1}, Case{3650, 3650}}) {
        WindowLayout l = Layout("ES", "M5", 10, 10, 900, 600);
        l.HistoryDays = c.Days;
        EXPECT_EQ(app_->OpenWindow("ES", std::nullopt, std::nullopt, l, false)->HistoryDays(), c.Expected) << c.Days;
    }
    // Only an X below -29999 means "centred"; -29999 itself is a position.
    ChartWindow* placed = app_->OpenWindow("ES", std::nullopt, std::nullopt, Layout("ES", "M5", -29999, 40, 900, 600), false);
    EXPECT_EQ(placed->pos(), QPoint(-29999, 40));
    // One below the limit, so the saved X is taken as "no position". The exact centre depends on
    // the screen, so the test asks that X is no longer the saved value and is greater than -1000.
    ChartWindow* centred = app_->OpenWindow("ES", std::nullopt, std::nullopt, Layout("ES", "M5", -30000, 40, 900, 600), false);
    EXPECT_NE(centred->pos().x(), -30000);
    EXPECT_GT(centred->pos().x(), -1000);
    // A saved side timeframe pins its pane only.
    WindowLayout pinned = Layout("ES", "M5", 10, 10, 900, 600);
    // One timeframe is given for two panes. After the change to M1 the first pane has to stay on
    // M30, while the second, without a saved value, moves to what the group pairs with M1.
    pinned.SideTimeframes = {"M30"};
    ChartWindow* w = app_->OpenWindow("ES", std::nullopt, std::nullopt, pinned, false);
    w->ChangeTimeframe(*vc::core::market::Timeframes::Find("M1"));
    EXPECT_EQ(w->Group().SideTimeframe(0, w->Timeframe()).Code, "M30");
    EXPECT_EQ(w->Group().SideTimeframe(1, w->Timeframe()).Code,
              w->Group().SideTimeframesFor(w->Timeframe())[1].Code);
}

TEST_F(AppTest, UsableLayoutReplacesOnlyWhatIsUnknown) {
    // Called without any App: UsableLayout is a static function that gives the layout back with
    // the unknown names replaced and tells the replacement through the note.
    std::string note;
    auto l = App::UsableLayout(Layout("NQ", "X7", 0, 0, 900, 600), &note);
    EXPECT_EQ(l.Symbol, "NQ");
    EXPECT_EQ(l.TimeframeCode, "M5");
    EXPECT_EQ(note, "temporalidad desconocida \"X7\"; se abre en NQ M5");
    // The note still holds the message of the first call. A usable layout has to clear it,
    // otherwise a caller that reuses one string would report the problem of the window before.
    l = App::UsableLayout(Layout("GC", "H1", 0, 0, 900, 600), &note);
    EXPECT_EQ(l.TimeframeCode, "H1");
    EXPECT_TRUE(note.empty());
}

TEST_F(AppTest, SaveAndExitSavesEveryWindowOnceThenClosesThemAll) {
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700), Layout("NQ", "M1", 30, 30, 900, 600),
                    Layout("GC", "H1", 60, 60, 900, 600)});
    App& app = Start();
    ChartWindow* main = app.Windows()[0];
    // close() on the main window is held back: the window stays and a dialog asks. The close
    // happens later, from the dialog's button.
    main->close();
    EXPECT_TRUE(main->isVisible());  // the dialog decides
    ExitDialog* dialog = Dialog<ExitDialog>(main);
    ASSERT_NE(dialog, nullptr);
    // Three windows are open and the main one is the one being closed, so two others are counted.
    EXPECT_EQ(dialog->findChild<QLabel*>("heroSubtitle")->text(),
              "Se cerrarán también las otras 2 ventana(s) y la aplicación.");
    // Changed while the dialog is already open. The file later has to say M3, which proves that
    // the state is taken when the button is pressed and not when the question was asked.
    app.Windows()[1]->ChangeTimeframe(*vc::core::market::Timeframes::Find("M3"));
    dialog->SaveButton()->click();
    EXPECT_TRUE(app.Windows().empty());
    EXPECT_TRUE(app.ShuttingDown());
    // All three windows are in the file although all are closed by now, so the save came before
    // the first close. Saving again after each close would have left fewer.
    const auto saved = WorkspaceLayoutStore(WorkspaceFile()).Load();
    ASSERT_EQ(saved.Windows.size(), 3u);
    EXPECT_EQ(saved.Windows[1].TimeframeCode, "M3");
}

// The trading panel opened, the main chart's and the bottom pane's legends unfolded and another
// left tab chosen, then «Guardar y salir» and a new start: they come back as they were left, with
// the window's other state. A workspace file without them opens them closed, folded, on the first tab.
TEST_F(AppTest, SaveAndExitBringsBackTheTradingPanelTheUnfoldedLegendsAndTheChosenTab) {
    // One value per legend in the order of AllLegends(), true for unfolded. The vectors compared
    // below are thus read as main chart first and bottom pane last, with the other side pane in
    // the middle.
    const auto legends = [](const ChartWindow* w) {
        std::vector<bool> unfolded;
        for (const auto* legend : w->AllLegends()) unfolded.push_back(!legend->IsCollapsed());
        return unfolded;
    };
    // The tab is compared by its heading and not by its index, so the check names what the user
    // saw chosen.
    const auto tab = [](const ChartWindow* w) {
        const vc::app::panel::PanelTabs* tabs = w->LeftPanel()->Tabs();
        return tabs->HeaderText(tabs->CurrentIndex()).toStdString();
    };
    // Outlives the two blocks on purpose: it carries the heading chosen in the first run into the
    // second. The App references and window pointers stay inside their blocks, since resetting
    // app_ leaves them dangling.
    std::string chosen;
    {
        App& app = Start();
        ChartWindow* main = app.Windows()[0];
        EXPECT_FALSE(main->MainTradingPanel()->isVisible());
        EXPECT_EQ(legends(main), (std::vector<bool>{false, false, false}));
        main->ToggleTradingPanel();
        main->AllLegends()[0]->ToggleCollapsed();
        main->AllLegends()[2]->ToggleCollapsed();
        vc::app::panel::PanelTabs* tabs = main->LeftPanel()->Tabs();
        ASSERT_GE(tabs->Count(), 2);
        EXPECT_EQ(tabs->CurrentIndex(), 0);
        // The last tab is chosen because it differs from the first, which is where a window
        // without a saved choice opens; the count of at least 2 checked above makes sure of that.
        tabs->Header(tabs->Count() - 1)->click();
        chosen = tab(main);
        main->close();
        Dialog<ExitDialog>(main)->SaveButton()->click();
        ASSERT_TRUE(app.Windows().empty());
        // The first run has to be over, its widgets included, before Start() builds the second
        // App. Otherwise both would work on the same folder and Start() would destroy the old one
        // only after making the new one.
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    {
        App& again = Start();
        ChartWindow* main = again.Windows()[0];
        EXPECT_TRUE(main->MainTradingPanel()->isVisible());
        EXPECT_EQ(legends(main), (std::vector<bool>{true, false, true}));
        EXPECT_EQ(tab(main), chosen);
        // This run ends without saving. The file is written anew below in any case, from a layout
        // that keeps the defaults for the panel, the legends and the tab.
        main->close();
        Dialog<ExitDialog>(main)->ExitButton()->click();
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700)});
    App& older = Start();
    ChartWindow* main = older.Windows()[0];
    EXPECT_FALSE(main->MainTradingPanel()->isVisible());
    EXPECT_EQ(legends(main), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(main->LeftPanel()->Tabs()->CurrentIndex(), 0);
}

TEST_F(AppTest, ExitWithoutSavingLeavesTheFileAndCancelKeepsEverythingOpen) {
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700), Layout("NQ", "M1", 30, 30, 900, 600)});
    // The text of the file and not its parsed windows, so a save that wrote the same windows in
    // another form would be noticed too.
    const std::string before = vc::test::ReadAll(WorkspaceFile());
    App& app = Start();
    ChartWindow* main = app.Windows()[0];
    main->close();
    Dialog<ExitDialog>(main)->CancelButton()->click();
    // Deletes the cancelled dialog now. Without it the Dialog call after the second close() could
    // find the old dialog by its type and press a button that no longer decides anything.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.Windows().size(), 2u);
    EXPECT_TRUE(main->isVisible());

    main->close();  // asks again
    Dialog<ExitDialog>(main)->ExitButton()->click();
    EXPECT_TRUE(app.Windows().empty());
    EXPECT_EQ(vc::test::ReadAll(WorkspaceFile()), before);
}

TEST_F(AppTest, AFailedSaveAtExitIsReportedAndNothingClosesUntilTheUserChooses) {
    App& app = Start();
    ChartWindow* main = app.Windows()[0];
    // Created after the start, so the start itself meets no unusable workspace. A folder in the
    // place of the temporary file keeps it from being opened for writing, and one in the place of
    // the target keeps a file from taking that name.
    fs::create_directories(data_ / "workspace.net.json.tmp");  // the save cannot write its temporary file
    fs::create_directories(data_ / "workspace.net.json");
    main->close();
    Dialog<ExitDialog>(main)->SaveButton()->click();
    ConfirmDialog* report = Dialog<ConfirmDialog>(main);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->windowTitle(), "No se pudo guardar");
    // The window list and the shutting-down flag both have to be untouched at this point: a failed
    // save must not have begun to close anything, or the choice offered by the report would come
    // too late.
    EXPECT_EQ(app.Windows().size(), 1u);
    EXPECT_FALSE(app.ShuttingDown());
    report->ActionButton()->click();  // "Salir sin guardar"
    EXPECT_TRUE(app.Windows().empty());
    EXPECT_TRUE(app.ShuttingDown());
    EXPECT_NE(vc::test::ReadAll(log_).find("No se pudo guardar el espacio de trabajo al salir"), std::string::npos);
}

TEST_F(AppTest, AShutdownOfTheWholeApplicationSavesOnceAndClosesWithoutAsking) {
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700), Layout("NQ", "M1", 30, 30, 900, 600)});
    App& app = Start();
    ChartWindow* main = app.Windows()[0];
    // An unsaved change, so that the file differs from the one written at the beginning and the
    // save during the shutdown can be told from no save at all.
    app.Windows()[1]->ChangeTimeframe(*vc::core::market::Timeframes::Find("M3"));
    app.ApplicationShutdownRequested();
    EXPECT_TRUE(app.ShuttingDown());
    // The text right after the request. The windows are closed one by one next, the secondary one
    // first, and closing one usually saves the remaining ones. Doing that here would drop NQ from
    // the file, so the text has to stay the same to the end.
    const std::string saved = vc::test::ReadAll(WorkspaceFile());
    EXPECT_EQ(WorkspaceLayoutStore(WorkspaceFile()).Load().Windows.at(1).TimeframeCode, "M3");
    app.Windows()[1]->close();
    main->close();
    // During a shutdown nobody may be there to answer, so the main window has to close without
    // putting up its question.
    EXPECT_EQ(main->findChild<ExitDialog*>(), nullptr);
    EXPECT_TRUE(app.Windows().empty());
    EXPECT_EQ(vc::test::ReadAll(WorkspaceFile()), saved);  // the closes saved nothing more
}

TEST_F(AppTest, ClosingASecondaryWindowSavesTheOthersAndStopsItsFeedAndEngines) {
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700), Layout("NQ", "M1", 30, 30, 900, 600)});
    App& app = Start();
    ChartWindow* second = app.Windows()[1];
    // The engines are taken from the window's group before the close, since the window cannot be
    // asked for them afterwards. They can still be called then, and have to refuse a quote by
    // throwing.
    auto engine = second->Group().All();
    second->close();
    ASSERT_EQ(app.Windows().size(), 1u);
    const auto saved = WorkspaceLayoutStore(WorkspaceFile()).Load();
    ASSERT_EQ(saved.Windows.size(), 1u);
    EXPECT_EQ(saved.Windows[0].Symbol, "ES");
    for (const auto& e : engine) EXPECT_ANY_THROW(e->PostQuote(1, 2));  // disposed
}

// Two windows of one symbol keep a strategies file each: the first one the name such windows have
// always had (a list saved there still loads), the second a file of its own; after a restart the
// workspace brings each window back to its own file.
TEST_F(AppTest, TwoWindowsOfOneSymbolKeepTheirOwnStrategiesAcrossARestart) {
    using vc::core::autostrategies::AutoStrategySettings;
    // The list is put into the file before the App exists, to stand for one saved in an earlier
    // run. It has to come up in the first ES window and not in the second.
    AutoStrategySettings ranges;
    ranges.Strategy = "rangos";
    vc::core::autostrategies::AutoStrategySettingsStore(data_ / "strategies_window_ES.json")
        .Save(std::vector<AutoStrategySettings>{ranges});
    WriteWorkspace({Layout("NQ", "M5", 0, 0, 1100, 700), Layout("ES", "M1", 30, 30, 900, 600),
                    Layout("ES", "M15", 60, 60, 900, 600)});
    // Describes each strategy as its name and its number of contracts, such as "rangos x1" for an
    // entry saved without setting the contracts. One vector comparison then covers how many there
    // are, their order and their contents.
    const auto kinds = [](const ChartWindow* w) {
        std::vector<std::string> out;
        for (const auto& manager : w->Strategies(0)->List().Managers()) {
            const AutoStrategySettings& settings = manager->CurrentSettings();
            out.push_back(settings.Strategy.value_or("") + " x" + std::to_string(settings.Contracts));
        }
        return out;
    };
    {
        App& app = Start();
        ASSERT_EQ(app.Windows().size(), 3u);
        EXPECT_EQ(kinds(app.Windows()[1]), (std::vector<std::string>{"rangos x1"}));
        EXPECT_EQ(kinds(app.Windows()[2]), std::vector<std::string>{});
        // Added to the second ES window alone. The first window's list is compared again right
        // after, to show that the two do not share one list in memory, and after the restart to
        // show that they do not share a file.
        AutoStrategySettings strongOb;
        strongOb.Contracts = 3;
        app.Windows()[2]->Strategies(0)->List().Add(strongOb);
        EXPECT_EQ(kinds(app.Windows()[1]), (std::vector<std::string>{"rangos x1"}));
        // The request saves the workspace with all three windows and lets them close without a
        // question. The loop then closes from the back, the main window last; each close shortens
        // the list, so back() is asked for again every time.
        app.ApplicationShutdownRequested();
        while (!app.Windows().empty()) app.Windows().back()->close();
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    App& again = Start();
    ASSERT_TRUE(RunUntil([&] { return again.Windows().size() == 3u; }));
    EXPECT_EQ(again.Windows()[1]->Instrument().Symbol, "ES");
    // The pairing of window and file has to survive the restart: had the two ES windows changed
    // places, "rangos x1" and "strongob x3" would be swapped here.
    EXPECT_EQ(kinds(again.Windows()[1]), (std::vector<std::string>{"rangos x1"}));
    EXPECT_EQ(kinds(again.Windows()[2]), (std::vector<std::string>{"strongob x3"}));
    EXPECT_EQ(kinds(again.Windows()[0]), std::vector<std::string>{});
}

// The splash card while it is up; null once it has gone.
vc::app::splash::SplashWindow* Splash() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* splash = qobject_cast<vc::app::splash::SplashWindow*>(w); splash && splash->isVisible()) return splash;
    return nullptr;
}

TEST_F(AppTest, TheStoresAreMadeOnceAfterTheirBackupAndEveryChartGetsTheTickStore) {
    // Gives the start a store to back up, holding one tick. The temporary store is gone at the end
    // of the statement, before the App opens the file itself.
    vc::storage::TickStore(data_ / "ticks.sqlite").Save("ES", std::vector<vc::core::market::Tick>{{1.7e9, 5000, 1}});
    app_ = std::make_unique<App>(data_);
    App& app = *app_;
    // The start-up is entered by its own step and not through Start(), which would come back when
    // everything is over. The state in the middle, with the copy running, is what the next checks
    // look at.
    app.OnFrameworkInitializationCompleted(*static_cast<QApplication*>(QCoreApplication::instance()));
    // Delivers the queued calls addressed to the App, without turning the loop. The start thus
    // gets as far as launching the copy and stops there, which keeps the checks for no window and
    // a visible card free of a race with the copy's end.
    QCoreApplication::sendPostedEvents(&app, QEvent::MetaCall);  // the start-up, and nothing the copy posts
    // The first start copies the store off the UI thread: the start goes on once it is done, the
    // card meanwhile telling how far the copy got.
    EXPECT_TRUE(app.Windows().empty());
    ASSERT_NE(Splash(), nullptr);
    EXPECT_TRUE(Splash()->Card()->Status().startsWith("Copia de seguridad de los datos grabados: "))
        << Splash()->Card()->Status().toStdString();
    vc::test::KeepPicture(Splash()->grab().toImage(), "splash-first-start-copy.png");
    ASSERT_TRUE(RunUntil([&] { return app.StartupDone(); }));
    ASSERT_EQ(app.Windows().size(), 1u);
    EXPECT_EQ(Splash(), nullptr);
    const auto store = app.TickStore();
    ASSERT_TRUE(store);
    // Asked for twice: the second call must give the same object and not open the database again.
    // The charts further down are compared with it in the same way.
    EXPECT_EQ(app.TickStore(), store);
    // The copy is opened as a store and has to give back the tick written at the beginning. The
    // range from 0 to 2e9 contains its time of 1.7e9.
    EXPECT_EQ(vc::storage::TickStore(data_ / "ticks.sqlite.bak-original").Load("ES", 0, 2e9).size(), 1u);
    for (const auto* chart : app.Windows()[0]->AllCharts()) EXPECT_EQ(chart->TickStore(), store);
    const auto history = app.HistoryCache();
    ASSERT_TRUE(history);
    EXPECT_EQ(app.HistoryCache(), history);
    EXPECT_TRUE(fs::exists(data_ / "history.sqlite"));
    EXPECT_FALSE(fs::exists(data_ / "history.sqlite.bak-original"));  // there was no file to keep
}

TEST_F(AppTest, DamagedStoresAreSetAsideUncopiedToldAndStartedAgain) {
    // Plain letters where a database header would be, so neither file can be taken for a SQLite
    // database. The content is compared again later to show that it was moved and not altered.
    const std::string garbage(8192, 'x');
    for (const char* name : {"ticks.sqlite", "history.sqlite"}) vc::test::WriteAll(data_ / name, garbage);
    App& app = Start();
    ASSERT_TRUE(RunUntil([&] { return app.Windows().size() == 1u; }));
    const auto store = app.TickStore();
    ASSERT_TRUE(store);  // recording goes on, in a new store
    EXPECT_EQ(app.Windows()[0]->MainChart()->TickStore(), store);
    // The replacement has to work and not merely exist, so a tick is saved and read back. One tick
    // is expected, as nothing of the damaged file can be in the new store.
    store->Save("ES", std::vector<vc::core::market::Tick>{{1.7e9, 5000, 1}});
    EXPECT_EQ(store->Load("ES", 0, 2e9).size(), 1u);
    EXPECT_TRUE(app.HistoryCache());
    for (const std::string name : {"ticks.sqlite", "history.sqlite"}) {
        // The rest of the name after ".corrupt-" is not known in advance, so the files are listed
        // by their beginning. Exactly one is expected per store: two would mean that the same file
        // was set aside twice.
        const auto aside = vc::test::FilesIn(data_, name + ".corrupt-");
        ASSERT_EQ(aside.size(), 1u) << name;
        EXPECT_EQ(vc::test::ReadAll(data_ / aside[0]), garbage);
        EXPECT_FALSE(fs::exists(data_ / (name + ".bak-original"))) << name;  // a damaged file is not copied
    }
    ASSERT_TRUE(RunUntil([] { return FileNoticesBox() != nullptr; }));
    const std::string text = FileNoticesBox()->text().toStdString();
    EXPECT_NE(text.find("«ticks.sqlite» no se podía leer"), std::string::npos) << text;
    EXPECT_NE(text.find("«history.sqlite» no se podía leer"), std::string::npos) << text;
    FileNoticesBox()->close();
}

TEST_F(AppTest, ADatabaseThatCannotBeOpenedIsToldAtStartAndTheChartsHaveNone) {
    // One database per case, with the line the user reads, the line in the log and a way to ask
    // whether it was opened after all. For the ticks that question goes to the App and to the
    // chart, since either could hold a store.
    struct Case {
        std::string File;
        std::string Told;
        std::string Logged;
        std::function<bool(App&)> Opened;  // by the application or its chart
        const char* Picture;
    };
    const std::vector<Case> cases = {
        {"ticks.sqlite",
         "No se están grabando los ticks: no se pudo abrir «ticks.sqlite» (es una carpeta, no un fichero). Los gráficos "
         "muestran los datos en directo, pero no se guardan.",
         "No se pudo abrir el almacén de ticks",
         [](App& app) { return app.TickStore() || app.Windows()[0]->MainChart()->TickStore(); },
         "file-notices-tick-store.png"},
        {"history.sqlite",
         "No se guardan las velas descargadas: no se pudo abrir «history.sqlite» (es una carpeta, no un fichero). Los "
         "gráficos piden todo su histórico al bróker y, sin conexión, no muestran velas guardadas.",
         "No se pudo abrir la caché de históricos", [](App& app) { return app.HistoryCache() != nullptr; },
         "file-notices-history-cache.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        // The first case uses the folder of the fixture. From the second on, the old App is ended
        // and its widgets deleted before data_ moves, so that neither its box nor its alerts are
        // counted for the new start. log_ is not moved: the log was configured once and goes on in
        // the first folder.
        if (app_) {  // a start of its own on a data folder of its own
            app_.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            data_ = folder_.Path() / ("VeltranoCharts-" + c.File);
            fs::create_directories(data_);
            vc::core::legal::LegalAcceptance(data_ / "legal_acceptance.json").AcceptTerms();
        }
        // A folder with the name of the database makes the opening fail for any user, including
        // one whom file permissions would not stop.
        fs::create_directory(data_ / c.File);
        App& app = Start();
        ASSERT_TRUE(RunUntil([] { return FileNoticesBox() != nullptr; }));
        EXPECT_FALSE(c.Opened(app));
        const std::string text = FileNoticesBox()->text().toStdString();
        EXPECT_NE(text.find("• " + c.Told), std::string::npos) << text;
        // Nothing was set aside nor left unused in a file: the opening does not say so.
        EXPECT_EQ(text.find("guardado aparte"), std::string::npos) << text;
        EXPECT_EQ(text.find("sigue en su fichero"), std::string::npos) << text;
        // Exactly one alert shows that the failure is told once, and that the other database,
        // which can be made normally in this folder, adds nothing.
        ASSERT_EQ(app.Alerts().Entries().size(), 1u);
        EXPECT_EQ(app.Alerts().Entries()[0].Message, c.Told);
        EXPECT_NE(vc::test::ReadAll(log_).find(c.Logged), std::string::npos);
        vc::test::KeepPicture(FileNoticesBox()->grab().toImage(), c.Picture);
        FileNoticesBox()->close();
    }
}

// The windows are built in steps over several turns of the event loop: the files each step reads
// (the main window's and the second window's) are all listed in the one start-up box, shown once
// every window is up.
TEST_F(AppTest, FilesReadByEveryStepOfTheWindowsAreListedInTheOneStartUpBox) {
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700), Layout("NQ", "M15", 30, 30, 900, 600)});
    // Files read at different steps: the sets and strategies of the main window, the strategies of
    // the NQ window, and the drawings and the hedge file. A box put together too early would miss
    // some of them.
    const std::vector<std::string> damaged = {"indicators.json", "strategies_main.json", "strategies_window_NQ.json",
                                              "drawings.json", "hedge.json"};
    for (const std::string& name : damaged) vc::test::WriteAll(data_ / name, "{ dañado");
    App& app = Start();
    ASSERT_EQ(app.Windows().size(), 2u);
    for (const ChartWindow* window : app.Windows()) EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(RunUntil([] { return FileNoticesBox() != nullptr; }));
    const std::string text = FileNoticesBox()->text().toStdString();
    for (const std::string& name : damaged)
        EXPECT_NE(text.find("• «" + name + "» no se podía leer"), std::string::npos) << name << "\n" << text;
    // Each visible widget with the name of the box adds 1 to the sum. FileNoticesBox() gives back
    // the first match and could not tell one box from two.
    int boxes = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) boxes += w->objectName() == "fileNotices" && w->isVisible();
    EXPECT_EQ(boxes, 1);
    FileNoticesBox()->close();
}

// The system asks the program to end while the start-up is still building the workspace's windows:
// the workspace file stays as it was (a save then would keep only the windows built so far), what
// was built closes, and the restore goes no further.
TEST_F(AppTest, AnEndRequestWhileTheWindowsAreBuiltLeavesTheWorkspaceFileAsItWas) {
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700), Layout("NQ", "M15", 30, 30, 900, 600),
                    Layout("GC", "H1", 60, 60, 900, 600)});
    const std::string before = vc::test::ReadAll(WorkspaceFile());
    app_ = std::make_unique<App>(data_);
    // Called directly because Start() waits for the end of the start-up, and this test has to step
    // in before that.
    app_->StartApplication();
    // Stops with two of the three windows built, which is the state in question: a save now would
    // write two windows over the three in the file.
    ASSERT_TRUE(RunUntil([&] { return app_->Windows().size() == 2u; }));
    EXPECT_FALSE(app_->StartupDone());
    for (const ChartWindow* window : app_->Windows()) EXPECT_FALSE(window->isVisible());
    app_->EndOnSystemRequest();
    // The end request takes effect in the program's own loop, so that loop is run here and has to
    // come back with exit code 0. It is not left to the fixture, whose destructor checks that no
    // quit is pending.
    EXPECT_EQ(vc::test::RunProgramLoop(), 0);
    EXPECT_TRUE(app_->Windows().empty());
    // Waits a second and a half for something that must not happen. A step of the restore that was
    // still queued would open the third window or finish the start-up in that time.
    EXPECT_FALSE(RunUntil([&] { return !app_->Windows().empty() || app_->StartupDone(); }, milliseconds(1500)));
    EXPECT_EQ(vc::test::ReadAll(WorkspaceFile()), before);
}

TEST_F(AppTest, ATickStoreFileThatMayNotBeReadIsToldAtStart) {
    // The superuser may open a file whatever its permissions say, so the failure this test needs
    // could not be produced.
    if (::geteuid() == 0) GTEST_SKIP() << "como superusuario los permisos no impiden abrir el fichero";
    vc::storage::TickStore(data_ / "ticks.sqlite").Save("ES", std::vector<vc::core::market::Tick>{{1.7e9, 5000, 1}});
    fs::permissions(data_ / "ticks.sqlite", fs::perms::none);
    App& app = Start();
    ASSERT_TRUE(RunUntil([] { return FileNoticesBox() != nullptr; }));
    EXPECT_FALSE(app.TickStore());
    const std::string text = FileNoticesBox()->text().toStdString();
    EXPECT_NE(text.find("• No se están grabando los ticks: no se pudo abrir «ticks.sqlite» (el fichero no se puede "
                        "abrir)."),
              std::string::npos)
        << text;
    FileNoticesBox()->close();
    // The owner gets the right to the file back, so the folder is left without an unreadable file
    // in it.
    fs::permissions(data_ / "ticks.sqlite", fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AppTest, DataFilesThatWouldBlockAreRefusedAndTheStartGoesOn) {
    // Pipes in the places of the preferences and of the tick store, as a stalled network file would
    // be. Should the start wait for them anyway, a writer lets it go after a while, so that the
    // test fails instead of hanging.
    for (const char* name : {"preferences.json", "ticks.sqlite"})
        ASSERT_EQ(::mkfifo((data_ / name).c_str(), 0600), 0) << name;
    // Read by the helper thread and set by the test, hence atomic. It is also what ends the
    // helper's loop, so it has to be set before the join below.
    std::atomic<bool> done{false};
    // Opening a pipe for reading blocks until somebody opens it for writing, and that is what the
    // helper does after 45 seconds. With O_NONBLOCK its own opening fails at once when nobody is
    // reading, so it cannot hang either. The 45 seconds lie above the 40 allowed below: a start
    // that had to be released is always too slow and fails.
    std::thread releaser([&] {
        const auto from = steady_clock::now() + 45s;
        while (!done) {
            if (steady_clock::now() > from)
                for (const char* name : {"preferences.json", "ticks.sqlite"})
                    if (const int fd = ::open((data_ / name).c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
            std::this_thread::sleep_for(50ms);
        }
    });
    const auto start = steady_clock::now();
    App& app = Start();
    // Only stored here and asserted later. An ASSERT leaves the test at once, and leaving with the
    // helper not joined would end the whole program, because a std::thread must not be destroyed
    // while joinable.
    const bool opened = RunUntil([&] { return app.Windows().size() == 1u; }, 60s);
    EXPECT_LT(steady_clock::now() - start, 40s);
    // The order is fixed: first the flag, so that the helper leaves its loop, then the join, and
    // only after both the assertions that can return early.
    done = true;
    releaser.join();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(RunUntil([] { return FileNoticesBox() != nullptr; }));
    const std::string text = FileNoticesBox()->text().toStdString();
    EXPECT_NE(text.find("• «preferences.json» no se podía leer y se ha guardado aparte como «preferences.json.corrupt-"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("• No se están grabando los ticks: no se pudo abrir «ticks.sqlite» (no es un fichero normal)."),
              std::string::npos)
        << text;
    // Nothing is lost: the pipes are where they were or aside.
    const auto aside = vc::test::FilesIn(data_, "preferences.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::is_fifo(data_ / aside[0]));
    EXPECT_TRUE(fs::is_fifo(data_ / "ticks.sqlite"));
    EXPECT_FALSE(app.TickStore());
    FileNoticesBox()->close();
}

TEST_F(AppTest, AReplayChartIsAnUnsavedWindowOfItsOwnWithoutTheStoresAndEveryWindowOffersTheReplay) {
    App& app = Start();
    // A copy of the list, so that it can be compared after the replay window was made. The replay
    // window is owned apart from it and must not appear there.
    const std::vector<ChartWindow*> before = app.Windows();
    ChartWindow* window = app.CreateReplayChart("MES");
    EXPECT_EQ(app.Windows(), before);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->IsMain());
    EXPECT_EQ(window->Instrument().Symbol, "MES");
    EXPECT_NE(window->MainTradingPanel(), nullptr);
    EXPECT_FALSE(window->MainChart()->TickStore());
    for (ChartWindow* w : {before.front(), window}) {
        // The entries are made when the menu is about to open. Nobody opens it here, so it is
        // built by hand before its texts are read.
        w->RebuildViewMenu();
        QStringList texts;
        for (QAction* a : w->ViewMenu()->actions()) texts << a->text();
        EXPECT_TRUE(texts.contains("Replay en el gráfico…")) << texts.join("|").toStdString();
        // The option windows open only from a window the application opens them for.
        const bool options = w != window;
        EXPECT_EQ(texts.contains("Griegas de opciones…"), options) << texts.join("|").toStdString();
        EXPECT_EQ(texts.contains("Cadena de opciones…"), options) << texts.join("|").toStdString();
    }
    for (QAction* a : before.front()->ViewMenu()->actions())
        if (a->text() == "Griegas de opciones…") a->trigger();
    ASSERT_NE(app.GreeksWindow(), nullptr);
    app.GreeksWindow()->close();
    // The application's list does not hold this window, so the test closes it itself. The save
    // that follows has to count the same windows as before the replay.
    window->CloseConfirmed();
    app.SaveWorkspace();
    EXPECT_EQ(WorkspaceLayoutStore(WorkspaceFile()).Load().Windows.size(), before.size());
}

// A replay window opens a new chart window as the main window does, from "Nueva ventana" and
// with Ctrl+N: a live one, saved in the workspace; its view menu's windows open too.
TEST_F(AppTest, AReplayWindowOpensNewChartWindowsAndTheDiary) {
    App& app = Start();
    const std::size_t before = app.Windows().size();
    ChartWindow* replay = app.CreateReplayChart("MES");
    // A replay window starts hidden, so it is shown to receive the menu entry and the key as it
    // would from a user.
    replay->show();
    QAction* entry = vc::test::MenuEntry(*replay, QStringLiteral("&Archivo"), QStringLiteral("Nueva ventana\tCtrl+N"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_EQ(app.Windows().size(), before + 1);
    // The new window takes over the symbol of the window it was opened from, here the replay's MES
    // and not the main window's.
    EXPECT_EQ(app.Windows().back()->Instrument().Symbol, "MES");
    EXPECT_TRUE(app.Windows().back()->isVisible());
    QKeyEvent ctrlN(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
    QApplication::sendEvent(replay, &ctrlN);
    ASSERT_EQ(app.Windows().size(), before + 2);
    // The test has not asked for a save, so the file was written by the opening of the windows. It
    // holds the two new ones and the earlier ones, but not the replay window, which would have
    // made it before + 3.
    EXPECT_EQ(WorkspaceLayoutStore(WorkspaceFile()).Load().Windows.size(), before + 2);
    EXPECT_NE(app.Windows().back()->MainChart()->TickStore(), nullptr);  // live, with the recording

    replay->RebuildViewMenu();
    for (QAction* a : replay->ViewMenu()->actions())
        if (a->text() == QStringLiteral("Diario de trades…")) a->trigger();
    ASSERT_NE(app.DiaryWindow(), nullptr);
    app.DiaryWindow()->close();
    replay->CloseConfirmed();
}

TEST_F(AppTest, OneJournalForTheRunAndAtMostOneDiaryWindow) {
    App& app = Start();
    // One journal for the whole run: a second call has to give the same object, since two journals
    // on one file could overwrite each other's trades.
    const auto journal = app.Journal();
    ASSERT_TRUE(journal);
    EXPECT_EQ(app.Journal(), journal);
    EXPECT_EQ(journal->Path(), data_ / "trades.json");

    EXPECT_EQ(app.DiaryWindow(), nullptr);
    app.ShowDiaryWindow();
    vc::app::diary::DiaryWindow* diary = app.DiaryWindow();
    ASSERT_NE(diary, nullptr);
    EXPECT_TRUE(diary->isVisible());
    // Asking again while the window is open must bring back the same one. The pointer is compared,
    // as a second window with the same content would look right.
    app.ShowDiaryWindow();
    EXPECT_EQ(app.DiaryWindow(), diary);
    diary->close();
    EXPECT_TRUE(RunUntil([&] { return app.DiaryWindow() == nullptr; }));  // forgotten once closed
    // Once the closed window is forgotten, the next request has to make a new one and not hand out
    // a pointer to the old.
    app.ShowDiaryWindow();
    EXPECT_NE(app.DiaryWindow(), nullptr);
}

TEST_F(AppTest, TheGreeksWindowIsShownOnce) {
    App& app = Start();
    EXPECT_EQ(app.GreeksWindow(), nullptr);
    app.ShowGreeksWindow();
    vc::app::greeks::GreeksWindow* greeks = app.GreeksWindow();
    ASSERT_NE(greeks, nullptr);
    EXPECT_TRUE(greeks->isVisible());
    app.ShowGreeksWindow();
    EXPECT_EQ(app.GreeksWindow(), greeks);
    greeks->close();
    // close() alone does not clear the pointer; the App lets go of the window in a later turn of
    // the loop, so this waits. The window must not be used through the local pointer from here on.
    EXPECT_TRUE(RunUntil([&] { return app.GreeksWindow() == nullptr; }));
    app.ShowGreeksWindow();
    EXPECT_NE(app.GreeksWindow(), nullptr);
}

TEST_F(AppTest, TheOptionChainWindowIsShownOnce) {
    App& app = Start();
    EXPECT_EQ(app.OptionChainWindow(), nullptr);
    app.ShowOptionChainWindow();
    vc::app::chains::OptionChainWindow* chain = app.OptionChainWindow();
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(chain->isVisible());
    EXPECT_GT(chain->UnderlyingChooser()->count(), 0) << "the favourites";
    app.ShowOptionChainWindow();
    EXPECT_EQ(app.OptionChainWindow(), chain);
    // Same cycle as the other single windows: closed, forgotten in a later turn, then made anew on
    // the next request.
    chain->close();
    EXPECT_TRUE(RunUntil([&] { return app.OptionChainWindow() == nullptr; }));
    app.ShowOptionChainWindow();
    EXPECT_NE(app.OptionChainWindow(), nullptr);
}

TEST_F(AppTest, ChartWindowsDrawTheJournalsTradesOfTheirInstrument) {
    App& app = Start();
    ChartWindow* window = app.Windows()[0];
    auto& journal = *app.Journal();
    // Two opposite fills of one contract, 5000 and a minute later 5001, make one closed trade of
    // ES, traded as MES. The NQ pair makes another, which must not reach an ES window: hence
    // exactly one trade per chart below, and not two.
    journal.RecordFill("ES", "MES", 0.25, 5, false, true, 1, 5000, 1.7e9, "", "");
    journal.RecordFill("ES", "MES", 0.25, 5, false, false, 1, 5001, 1.7e9 + 60, "", "");
    journal.RecordFill("NQ", "MNQ", 0.25, 2, false, true, 1, 18000, 1.7e9, "", "");
    journal.RecordFill("NQ", "MNQ", 0.25, 2, false, false, 1, 18001, 1.7e9 + 60, "", "");
    EXPECT_TRUE(window->MainChart()->ClosedTrades().empty());  // the change is posted
    ASSERT_TRUE(RunUntil([&] { return !window->MainChart()->ClosedTrades().empty(); }));
    // All charts of the window are checked, the side panes included, since each holds its own list
    // of trades.
    for (const auto* chart : window->AllCharts()) {
        ASSERT_EQ(chart->ClosedTrades().size(), 1u);
        EXPECT_EQ(chart->ClosedTrades()[0].TradedSymbol, "MES");
    }
}

TEST_F(AppTest, AnUnusableJournalFileAndAFailingSaveAreShownToTheUser) {
    // A list cut off in the middle, so the file exists but cannot be parsed.
    vc::test::WriteAll(data_ / "trades.json", "{\"trades\": [");
    App& app = Start();
    const auto journal = app.Journal();
    // Gives the text of the visible box, or an empty string when there is none. One function can
    // so be waited on in both directions, for the box to come and for it to go.
    const auto problem = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "journalProblem" && box->isVisible())
                return box->text();
        return QString();
    };
    ASSERT_TRUE(RunUntil([&] { return !problem().isEmpty(); }));
    EXPECT_TRUE(problem().contains("trades.json.corrupt-")) << problem().toStdString();
    const std::string log = vc::test::ReadAll(log_);
    const auto at = log.find("No se pudieron leer el diario de trades");
    ASSERT_NE(at, std::string::npos);
    // Searches backwards from the message for the level, which stands before the text in the log.
    EXPECT_NE(log.rfind("ERROR", at), std::string::npos);
    // The first box has to be gone before the second problem is provoked. Otherwise its text would
    // already satisfy the wait below and the failed save would go unnoticed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "journalProblem") w->close();
    ASSERT_TRUE(RunUntil([&] { return problem().isEmpty(); }));

    // Writing fails while a folder stands where the file goes.
    fs::create_directory(data_ / "trades.json");
    // The name was free for the folder because the damaged file was moved aside at the start. The
    // fill gives the journal something to write, and Flush() makes the attempt happen now.
    journal->RecordFill("ES", "MES", 0.25, 5, false, true, 1, 5000, 1.7e9, "", "");
    journal->Flush();
    ASSERT_TRUE(RunUntil([&] { return !problem().isEmpty(); }));
    EXPECT_TRUE(problem().startsWith("No se pudo guardar el diario de trades: ")) << problem().toStdString();
}

TEST_F(AppTest, EveryFileSetAsideAtStartIsListedInOneNoticeAndKeptInTheAlerts) {
    // Three kinds of unusable content: one that is no JSON at all, and two that are valid JSON but
    // a list and a string. All three have to be treated alike, that is, set aside and listed.
    vc::test::WriteAll(data_ / "preferences.json", "{ roto");
    vc::test::WriteAll(WorkspaceFile(), "[1, 2]");
    vc::test::WriteAll(data_ / "hotkeys.json", "\"F1\"");
    App& app = Start();
    ASSERT_TRUE(RunUntil([] { return FileNoticesBox() != nullptr; }));
    QMessageBox* box = FileNoticesBox();
    const std::string text = box->text().toStdString();
    EXPECT_NE(text.find("Lo que no se podía leer está guardado aparte y se usan los valores por defecto."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("sigue en su fichero"), std::string::npos) << text;
    for (const char* file : {"preferences.json", "workspace.net.json", "hotkeys.json"})
        EXPECT_NE(text.find(std::string("• «") + file + "» no se podía leer y se ha guardado aparte como «" + file +
                            ".corrupt-"),
                  std::string::npos)
            << text;
    // One line per file, kept in the alerts; a later one goes there too and over the main chart.
    EXPECT_EQ(app.Alerts().Entries().size(), 3u);
    vc::test::WriteAll(data_ / "drawings.json", "x");
    // Sets a file aside while the program is running, by the same call a store would use. The
    // start-up box has been shown by then, so the message has to take the other ways: the alerts
    // and the line over the chart.
    vc::core::common::AtomicFile::KeepCorruptAside(data_ / "drawings.json");
    ASSERT_TRUE(RunUntil([&] { return app.Alerts().Entries().size() == 4; }));
    const auto entries = app.Alerts().Entries();
    // The newest alert comes first, so the late message is at the front although it was added
    // fourth.
    EXPECT_TRUE(entries.front().Message.starts_with("«drawings.json» no se podía leer")) << entries.front().Message;
    EXPECT_EQ(app.Windows()[0]->NoticeText().toStdString(), entries.front().Message);
    EXPECT_EQ(FileNoticesBox(), box);  // not replaced
    vc::test::KeepPicture(box->grab().toImage(), "file-notices.png");
    // The stores' warnings are logged once.
    const std::string log = vc::test::ReadAll(log_);
    for (const char* what : {"No se pudieron leer las preferencias", "No se pudieron leer el espacio de trabajo"}) {
        // Looks for the text once and then again from one character further on. A second hit would
        // mean that the same damage was reported twice.
        const auto first = log.find(what);
        ASSERT_NE(first, std::string::npos) << what;
        EXPECT_EQ(log.find(what, first + 1), std::string::npos) << what;
    }
    box->close();
}

TEST_F(AppTest, AnEntryLeftUnusedInItsFileIsToldAsKeptThereNotAsSetAside) {
    // The file itself can be read and one entry of it cannot be used. So the file stays where it
    // is, and the opening sentence has to say that, not that something was put aside.
    vc::test::WriteAll(data_ / "favorites.json", R"({"watchlist": ["ES"], "custom": [
        {"symbol": "APPTINY", "tick_size": 1e-300}]})");
    Start();
    ASSERT_TRUE(RunUntil([] { return FileNoticesBox() != nullptr; }));
    const std::string text = FileNoticesBox()->text().toStdString();
    EXPECT_NE(text.find("• «favorites.json»: el instrumento «APPTINY» no se carga"), std::string::npos) << text;
    EXPECT_NE(text.find("Lo que no se podía usar sigue en su fichero, sin usarse."), std::string::npos) << text;
    // The counterpart of the test above: there the sentence about files put aside is required and
    // the one about files left in place is forbidden, here it is the other way round.
    EXPECT_EQ(text.find("guardado aparte"), std::string::npos) << text;
    EXPECT_EQ(vc::test::FilesIn(data_, "favorites.json.corrupt-").size(), 0u);
    FileNoticesBox()->close();
}

// Values of the stores' files that are not used as written reach the start-up box, and the files
// stay as they are.
TEST_F(AppTest, ValuesNotUsedAsWrittenInTheStoresFilesAreListedAtStart) {
    // Each case is a file that parses well but holds a value out of its range. In the first a
    // value is replaced by 0, in the second the whole trade is skipped; both lines say which value
    // was found and what happens with it.
    const struct {
        const char* File;
        std::string Content;
        std::string Told;
    } cases[] = {
        {"strategies_main.json", R"([{"Strategy": "rangos", "Ranges": {}, "Contracts": -3, "DailyLossLimit": -100}])",
         "• «strategies_main.json»: la estrategia 1 («rangos»): «DailyLossLimit» vale -100, menor que 0; se usa 0."},
        {"trades.json", R"({"trades": [{"symbol": "ES", "traded_symbol": "MES", "is_buy": false, "quantity": -1,
            "entry_time": 1, "entry_price": 10, "exit_time": 2, "exit_price": 9, "tick_size": 0.25, "point_value": 5,
            "is_real": false}]})",
         "• «trades.json»: el trade 1 de «trades» (ES) no se carga: «quantity» vale -1, que no es mayor que 0; se "
         "conserva en el fichero sin usarlo."},
    };
    for (const auto& c : cases) vc::test::WriteAll(data_ / c.File, c.Content);
    Start();
    ASSERT_TRUE(RunUntil([] { return FileNoticesBox() != nullptr; }));
    const std::string text = FileNoticesBox()->text().toStdString();
    for (const auto& c : cases) {
        EXPECT_NE(text.find(c.Told), std::string::npos) << c.Told << "\n" << text;
        // Neither replacing a value nor skipping an entry may write to the file, so the user can
        // still correct what stands there.
        EXPECT_EQ(vc::test::ReadAll(data_ / c.File), c.Content);
    }
    FileNoticesBox()->close();
}

}  // namespace

namespace {

TEST_F(AppTest, AMirrorFolderThatIsNotThereIsToldAtStartAndNotMadeAtExit) {
    const fs::path mirror = folder_.Path() / "unidad" / "ajustes";  // the drive's mount point, empty
    // Only the parent is made, as an empty mount point would be. The mirror folder below it is
    // missing, which is the case being told.
    fs::create_directories(mirror.parent_path());
    vc::test::WriteAll(data_ / "settings-mirror.txt", mirror.string());
    Start();
    ASSERT_TRUE(RunUntil([] { return FileNoticesBox() != nullptr; }));
    const std::string text = FileNoticesBox()->text().toStdString();
    EXPECT_NE(text.find("• No se encuentra la carpeta del espejo de ajustes «" + mirror.string() + "»"),
              std::string::npos)
        << text;
    FileNoticesBox()->close();
    // Destroying the App is when the settings are pushed to the mirror. With the drive absent,
    // making the folder would put the copies under the empty mount point, so it must still not
    // exist afterwards.
    app_.reset();  // the end of the run
    EXPECT_FALSE(fs::exists(mirror));
}

TEST_F(AppTest, SettingsFilesOfAnotherShapeAreSetAsideAndListedAtStartAndTheSessionRunsOnDefaults) {
    // Valid JSON and even an object, so parsing succeeds; what fails is the shape, with none of
    // the keys these files have. It must count as unreadable and not as a file with everything
    // left at its default, which a later save would overwrite.
    const std::string other = R"({"unexpected":[1,2,3]})";
    const std::vector<std::string> files = {"preferences.json", "hotkeys.json",     "indicators.json",
                                            "drawings.json",    "profile_ranges.json", "connections.json",
                                            "hedge.json",       "favorites.json"};
    for (const std::string& name : files) vc::test::WriteAll(data_ / name, other);
    App& app = Start();
    ASSERT_TRUE(RunUntil([] { return FileNoticesBox() != nullptr; }));
    const std::string text = FileNoticesBox()->text().toStdString();
    for (const std::string& name : files) {
        const auto aside = vc::test::FilesIn(data_, name + ".corrupt-");
        ASSERT_EQ(aside.size(), 1u) << name;
        // The content has to be found unchanged under the new name, and the notice has to give
        // that exact name, so that the user can find the file.
        EXPECT_EQ(vc::test::ReadAll(data_ / aside[0]), other) << name;
        EXPECT_NE(text.find("«" + name + "» no se podía leer y se ha guardado aparte como «" + aside[0] + "»"),
                  std::string::npos)
            << name << "\n" << text;
    }
    ChartWindow* window = app.Windows().at(0);
    EXPECT_EQ(window->Indicators().Items(), ActiveIndicators::Defaults().Items());
    EXPECT_EQ(app.Connections().Names(), std::vector<std::string>{"IBKR Gateway"});
    vc::test::KeepPicture(FileNoticesBox()->grab().toImage(), "file-notices-other-shapes.png");
    FileNoticesBox()->close();
}

TEST_F(AppTest, MirroredSettingsArePulledBeforeThePreferencesAndPushedAgainAtExit) {
    const fs::path mirror = folder_.Path() / "unidad" / "ajustes";
    fs::create_directories(mirror);
    // The value stands in the mirror alone. Finding it in the loaded preferences proves that the
    // files were brought over before the preferences were read; the other order would leave the
    // default until the next start.
    vc::test::WriteAll(mirror / "preferences.json", R"({"tick_server": "http://espejo:8080"})");
    vc::test::WriteAll(data_ / "settings-mirror.txt", mirror.string());
    App& app = Start();
    EXPECT_EQ(app.LoadedPreferences().TickServer, "http://espejo:8080");
    ASSERT_TRUE(RunUntil([&] { return !app.Windows().empty(); }));
    // Written after the start, so the copy made at the beginning cannot contain it. Its arrival in
    // the mirror is therefore the work of the push at the end.
    vc::test::WriteAll(data_ / "favorites.json", "[]");
    app_.reset();  // the end of the run pushes once more
    EXPECT_EQ(vc::test::ReadAll(mirror / "favorites.json"), "[]");
    EXPECT_FALSE(fs::exists(mirror / "workspace.net.json"));
}

TEST_F(AppTest, AWindowsStatusBarOpensTheConnectionsDialogOnTheProcessStoreAndFollowsIt) {
    app_ = std::make_unique<App>(data_);
    ChartWindow* window = app_->OpenWindow("ES", std::nullopt, std::nullopt, std::nullopt, false);
    window->show();
    vc::app::connections::IbkrStatusBar* bar = window->StatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->RithmicText()->isHidden());  // no Rithmic profile and Rithmic disconnected
    bar->ConnectionsButton()->click();
    auto* dialog = Dialog<vc::app::connections::ConnectionsDialog>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    ASSERT_EQ(dialog->Rows().size(), 2u);
    EXPECT_EQ(dialog->Rows()[1].Name, "IBKR Gateway");

    vc::core::connections::Connection rithmic;
    rithmic.Name = "Demo";
    rithmic.Kind = vc::core::connections::ConnectionKind::Rithmic;
    rithmic.RithmicUrl = "wss://rituz00100.rithmic.com:443";
    rithmic.RithmicSystem = "Rithmic Test";
    rithmic.RithmicUser = "usuario";
    rithmic.Password = "clave";
    // Added straight to the process's store and not through the dialog. The status bar has to
    // notice the change by itself, and the new profile makes the text that was hidden above
    // appear.
    app_->Connections().Add(rithmic);
    ASSERT_TRUE(RunUntil([&] { return !bar->RithmicText()->isHidden(); }));
    EXPECT_EQ(bar->RithmicText()->text(), "Rithmic · desconectado");
    dialog->close();
}

// From a window's "Conexiones" to the profile editor ("Añadir IBKR") on a 1920 × 1080, 1280 × 800
// and 1100 × 700 screen: the dialog, grown by the editor, stays inside the screen, its button row
// whole.
TEST_F(AppTest, TheConnectionsDialogWithItsEditorOpenStaysInsideTheScreen) {
    using vc::test::ScreenSize;
    app_ = std::make_unique<App>(data_);
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 800), QSize(1100, 700)}) {
        SCOPED_TRACE(size.width());
        // Set before the window is opened, so the window and its dialog are laid out for this
        // screen. Each turn uses a window of its own, closed at the end, and no size inherits the
        // layout of the one before.
        const ScreenSize screen(size.width(), size.height());
        ChartWindow* window = app_->OpenWindow("ES", std::nullopt, std::nullopt, std::nullopt, false);
        window->show();
        window->StatusBar()->ConnectionsButton()->click();
        auto* dialog = Dialog<vc::app::connections::ConnectionsDialog>(window);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(RunUntil([&] { return dialog->isVisible(); }));
        // The height without the editor. The editor makes the dialog taller, so growing beyond
        // this value is the sign that it is open and laid out; checking earlier would measure the
        // small dialog, which fits in any case.
        const int closed = dialog->height();
        dialog->AddIbkrButton()->click();
        ASSERT_TRUE(RunUntil([&] { return dialog->height() > closed; }));
        EXPECT_TRUE(ScreenSize::Area().contains(dialog->frameGeometry()))
            << dialog->frameGeometry().y() << " + " << dialog->frameGeometry().height();
        QPushButton* close = nullptr;
        // The button is found by its text, trimmed because spaces around a label are padding and
        // not part of the name.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text().trimmed() == QStringLiteral("Cerrar")) close = button;
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(ScreenSize::Whole(dialog->AddIbkrButton()));
        EXPECT_TRUE(ScreenSize::Whole(close));
        close->click();
        window->CloseConfirmed();
    }
}

// A click on a watchlist row of the main window's left panel shows that symbol in the window.
TEST_F(AppTest, AWatchlistRowOpensItsSymbolInTheMainWindow) {
    App& app = Start();
    ChartWindow* main = app.Windows()[0];
    ASSERT_NE(main->LeftPanel(), nullptr);
    auto* watchlist = main->LeftPanel()->findChild<vc::app::panel::QuotesTab*>();
    ASSERT_NE(watchlist, nullptr);
    ASSERT_TRUE(RunUntil([&] { return watchlist->RowCount() > 1; }));
    vc::app::panel::QuotesRow* row = watchlist->Row(1);
    // Taken from the row itself, so the test does not depend on which symbols the list holds. It
    // must differ from ES, the symbol already shown, or the click would change nothing that can be
    // seen.
    const QString symbol = row->SymbolCell()->text();
    ASSERT_NE(symbol, QStringLiteral("ES"));
    // A click is a press and a release. The last button argument is the state after the event: the
    // left button is down at the press and no button is at the release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(20, 10), row->mapToGlobal(QPointF(20, 10)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(row, &event);
    }
    EXPECT_EQ(QString::fromStdString(main->Instrument().Symbol), symbol);
    EXPECT_EQ(main->SymbolBox()->currentData().toString(), symbol);
}

// The gateway's clock five minutes ahead of the computer's: the gap is told once, on the chart
// window's notice line, whole at the traders' sizes, and in the alerts (the left panel's
// "Alertas" list).
TEST_F(AppTest, AComputerClockFiveMinutesSlowIsToldOnTheWindowAndInTheAlertsAndEveryTradeIsRecorded) {
    const vc::test::ThemedApplication theme;
    vc::test::FakeTwsGateway fake;
    // Seconds since the epoch, moved 300 ahead to be the market's time; the gateway takes
    // milliseconds, hence the factor 1000 below.
    const std::int64_t market = duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + 300;
    fake.SetGatewayTime(market * 1000);
    App& app = StartOnGateway(fake);
    // StartOnGateway reports with EXPECTs, which do not end this test. Without a working
    // connection each wait below would just run into its time limit.
    ASSERT_FALSE(HasFailure());
    ChartWindow* main = app.Windows()[0];
    // The window's trades, stamped by the market's clock, all reach the tick store.
    std::vector<double> sent;
    // Thirty trades, ten per second by the integer division: 0 to 9 at the first second, 10 to 19
    // at the next, 20 to 29 at the third. The prices rise by 0.25 from 5000 to 5007.25, so every
    // trade can be told from the others and a lost, doubled or reordered one shows.
    for (int i = 0; i < 30; ++i) {
        sent.push_back(5000 + 0.25 * i);
        fake.SendTrade(market + i / 10, sent.back(), "1");
    }
    // Opens the file anew on each call, so what counts is what has reached the disk and not what
    // the App holds in memory. The range around the market's time takes in all thirty trades.
    const auto stored = [&] {
        std::vector<double> prices;
        for (const auto& t : vc::storage::TickStore(data_ / "ticks.sqlite").Load("ES", market - 10, market + 100))
            prices.push_back(t.Price);
        return prices;
    };
    // The wait asks for at least as many trades and the comparison after it for exactly these.
    // Waiting for equality directly would turn a surplus trade into a plain timeout.
    EXPECT_TRUE(RunUntil([&] { return stored().size() >= sent.size(); }, seconds(40)));
    EXPECT_EQ(stored(), sent);
    const QString lead = QStringLiteral("El reloj del ordenador va ");
    ASSERT_TRUE(RunUntil([&] { return main->NoticeText().startsWith(lead); }, seconds(40)));
    const QString text = main->NoticeText();
    EXPECT_TRUE(text.contains(QStringLiteral(" por detrás de la hora del mercado; los ticks se siguen grabando con la "
                                             "hora del mercado. Conviene poner en hora el reloj del sistema.")))
        << text.toStdString();
    const std::string told = text.toStdString();
    int inAlerts = 0;
    // Counts the alerts with exactly this text. The gap goes on for the whole test, so a message
    // repeated at every check of the clock would give more than 1.
    for (const auto& entry : app.Alerts().Entries()) inAlerts += entry.Message == told;
    EXPECT_EQ(inAlerts, 1);
    bool listed = false;
    RunUntil([&] {
        // Once found it stays found, even if a later turn rebuilds the list and its labels while
        // this is looking.
        for (const QLabel* label : main->LeftPanel()->ListOf(vc::app::panel::LeftPanel::Alerts)->findChildren<QLabel*>())
            listed = listed || label->text().contains(lead);
        return listed;
    });
    EXPECT_TRUE(listed) << "the Alertas list";
    for (const QSize size : {QSize(1280, 800), QSize(1100, 700)}) {
        main->resize(size);
        auto* notice = main->findChild<QLabel*>(QStringLiteral("notice"));
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(RunUntil([&] { return main->size() == size && notice->isVisible(); }));
        QCoreApplication::processEvents();
        // Read whole: the line is as wide as its text, or wraps it.
        EXPECT_TRUE(notice->wordWrap() || notice->width() >= notice->sizeHint().width())
            << size.width() << ": " << notice->width() << " < " << notice->sizeHint().width();
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << size.width();
        vc::test::KeepPicture(main->grab().toImage(),
                              size.width() == 1280 ? "clock-gap-notice-1280x800.png" : "clock-gap-notice-1100x700.png");
    }
}

// The gateway's clock 20 minutes ahead, the computer's and the trades' right: the trades are
// recorded, a lone trade stamped 15 minutes ahead is not, and the window names the gateway's
// clock, never the computer's.
TEST_F(AppTest, AGatewayClockAheadOfTheComputerAndItsTradesIsNamedAndOpensNothing) {
    vc::test::FakeTwsGateway fake;
    const std::int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    // 1200 seconds are the 20 minutes. The trades below carry the computer's time, so here the
    // gateway's clock is the one that stands alone.
    fake.SetGatewayTime((now + 1200) * 1000);
    App& app = StartOnGateway(fake);
    ASSERT_FALSE(HasFailure());
    ChartWindow* main = app.Windows()[0];
    std::vector<double> sent;
    for (int i = 0; i < 40; ++i) {
        // Slipped in among the good trades and left out of sent. At 900 seconds ahead it agrees
        // with neither the computer nor the other trades, and its price of 4990 lies outside
        // theirs, so it would stand out if it were recorded.
        if (i == 5) fake.SendTrade(now + 900, 4990, "1");
        sent.push_back(5000 + 0.25 * i);
        fake.SendTrade(now + 1 + i / 10, sent.back(), "1");
    }
    const auto stored = [&] {
        // The range reaches an hour ahead on purpose: the stray trade at 900 seconds falls inside
        // it, so its absence means that it was not recorded and not merely that it was not looked
        // for.
        std::vector<double> prices;
        for (const auto& t : vc::storage::TickStore(data_ / "ticks.sqlite").Load("ES", now - 10, now + 3600))
            prices.push_back(t.Price);
        return prices;
    };
    EXPECT_TRUE(RunUntil([&] { return stored().size() >= sent.size(); }, seconds(40)));
    // The gateway's time was read a moment after it was set: 20 min, or seconds less.
    const auto told = [&] {
        return main->NoticeText().startsWith(QStringLiteral("La pasarela de IBKR da una hora que va 19 min ")) ||
               main->NoticeText().startsWith(QStringLiteral("La pasarela de IBKR da una hora que va 20 min "));
    };
    EXPECT_TRUE(RunUntil(told, seconds(40))) << main->NoticeText().toStdString();
    EXPECT_TRUE(main->NoticeText().endsWith(QStringLiteral(" por delante del reloj del ordenador; no se sigue: los "
                                                           "ticks se comprueban con el reloj del ordenador.")))
        << main->NoticeText().toStdString();
    // Checked after the notice is up, so the stray trade has had the time to arrive. One more
    // price than was sent would make the lists differ.
    EXPECT_EQ(stored(), sent);
    for (const auto& entry : app.Alerts().Entries())
        EXPECT_EQ(entry.Message.find("El reloj del ordenador"), std::string::npos) << entry.Message;
}

// From "Ver" → "Cadena de opciones…" of the main window to a what-if validation of a bought call
// on the loopback gateway, through the chain window's order dialog.
TEST_F(AppTest, TheOptionChainOpensFromTheMenuAndValidatesAnOrderAtTheGateway) {
    const vc::test::ThemedApplication theme;
    vc::test::FakeTwsGateway fake;
    vc::test::FakeContractDetails call;
    call.Contract = {602, "SPY", "OPT", "20991117", 530, "C", "100", "SMART", "", "USD", "", "SPY"};
    fake.SetContractDetails({call});
    // The gateway's answer to an order; requests with another number are left alone here. The
    // order id is read from the request and sent back, so that the answer finds the order it
    // belongs to, and WhatIf marks it as a check of the margin.
    fake.OnRequest([](vc::test::FakeTwsGateway::Connection& c, const vc::test::FakeRequest& r) {
        if (r.Id() != 3) return;  // placeOrder
        vc::test::FakeOrder o;
        o.OrderId = std::stoi(r.Fields[1]);
        o.Status = "PreSubmitted";
        o.WhatIf = true;
        o.InitMarginChange = "412.5";
        o.MarginCurrency = "USD";
        c.Send(vc::test::FakeTwsFrames::OpenOrder(c.Version(), o));
    });
    App& app = Start();
    ASSERT_EQ(vc::test::RunAwaitable(app.Ibkr().ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})),
              std::nullopt);
    ChartWindow* main = app.Windows()[0];
    // The entries are made when the menu is about to open, so the signal is given by hand to get
    // the same menu a user would.
    Q_EMIT main->ViewMenu()->aboutToShow();
    QAction* entry = nullptr;
    for (QAction* a : main->ViewMenu()->actions())
        if (a->text() == QStringLiteral("Cadena de opciones…")) entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    vc::app::chains::OptionChainWindow* chain = app.OptionChainWindow();
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(chain->isVisible());

    // SPY at 520.40, strikes 500 … 540 by 5: the 530 call bought at its ask.
    vc::app::chains::OptionChainState state;
    vc::core::market::Instrument spy;
    spy.Symbol = "SPY";
    spy.SecType = "STK";
    spy.Exchange = "SMART";
    spy.Currency = "USD";
    spy.TickSize = 0.01;
    state.Underlying = spy;
    std::vector<double> strikes;
    // Nine strikes, 500 to 540. Steps of 5 are exact in a double, so the loop does reach 540 and
    // 530 can later be found by equality.
    for (double k = 500; k <= 540; k += 5) strikes.push_back(k);
    const auto family = vc::core::options::OptionFamily::FromAnswer("SMART", "SPY", "100", {"20991117"}, strikes);
    state.Families = {family};
    state.Family = family;
    state.Expiry = vc::app::chains::ChainExpiry{{"20991117", std::chrono::year{2099} / 11 / 17, 30}, family, false};
    state.Expiries = {*state.Expiry};
    state.UnderlyingPrice = 520.4;
    state.AtTheMoney = 520;
    for (const double k : strikes) {
        vc::core::options::ChainRow row;
        row.Strike = k;
        vc::core::options::ChainQuoteView quote;
        // Two points above the value at 520, but never less than 0.5. For the 530 call that is 520
        // - 530 + 2 = -8, so its bid is 0.5 and its ask 0.6; for the 530 put it is 12. The floor
        // keeps the far strikes from getting a negative price.
        quote.Bid = std::max(0.5, 520 - k + 2);
        quote.Ask = *quote.Bid + 0.1;
        row.Call = quote;
        quote.Bid = std::max(0.5, k - 520 + 2);
        quote.Ask = *quote.Bid + 0.1;
        row.Put = quote;
        state.Rows.push_back(row);
    }
    state.Message = "Cadena en directo";
    // The chain is handed to the window as a finished state, so the test does not depend on quotes
    // from the gateway. The leg is added after it, from the same state, which holds the row of the
    // strike.
    chain->Rebuild(state);
    chain->AddLeg(state, true, 1, 530);
    chain->RebuildStrategy();
    // The button becomes visible only with something to send, so this also shows that the leg was
    // taken in.
    ASSERT_TRUE(chain->SendButton()->isVisibleTo(chain));
    chain->resize(1100, 800);
    // The condition is never true, so this simply turns the loop for 300 ms. The checks do not
    // need it, so it runs just when pictures are wanted.
    if (std::getenv("VC_PICTURES_DIR")) RunUntil([] { return false; }, milliseconds(300));  // laid out
    vc::test::KeepPicture(chain->grab().toImage(), "option-chain-from-the-menu.png");
    chain->SendButton()->click();
    auto* dialog = Dialog<vc::app::chains::OptionOrderDialog>(chain);
    ASSERT_NE(dialog, nullptr);
    dialog->ValidateButton()->click();
    // The answer takes the way through the gateway and back, so the line is waited for. The full
    // text below then has to carry the 412.5 and the USD which the handler at the top put into its
    // reply.
    ASSERT_TRUE(RunUntil([&] { return dialog->ResultLine()->text().startsWith("IBKR acepta la orden"); }))
        << dialog->ResultLine()->text().toStdString();
    EXPECT_EQ(dialog->ResultLine()->text(), QStringLiteral("IBKR acepta la orden · margen inicial 412.5 USD"));
    dialog->close();
}

}  // namespace
