#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "App/App.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chains/OptionChainWindow.h"
#include "App/Chart/SidePane.h"
#include "App/ChartWindow.h"
#include "App/Panel/PanelTabs.h"
#include "App/Panel/LeftPanel.h"
#include "App/ConfirmDialog.h"
#include "App/Connections/ConnectionsDialog.h"
#include "App/Connections/IbkrStatusBar.h"
#include "App/Diary/DiaryWindow.h"
#include "App/Greeks/GreeksWindow.h"
#include "App/Trading/ExitDialog.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/ChartGroup.h"
#include "Core/Common/AppLog.h"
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
#include "Support/RunUntil.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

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

class AppTest : public ::testing::Test {
protected:
    AppTest() : data_(folder_.Path() / "VeltranoCharts") {
        fs::create_directories(data_);
        log_ = AppLog::Configure(data_ / "logs");
        vc::core::legal::LegalAcceptance(data_ / "legal_acceptance.json").AcceptTerms();
    }
    ~AppTest() override {
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppLog::Shutdown();
    }
    fs::path WorkspaceFile() const { return data_ / "workspace.net.json"; }
    void WriteWorkspace(const std::vector<WindowLayout>& windows) {
        WorkspaceLayoutStore(WorkspaceFile()).Save(WorkspaceLayout{windows});
    }
    App& Start() {
        app_ = std::make_unique<App>(data_);
        app_->StartApplication();
        return *app_;
    }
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
        std::vector<std::string> wanted;
        for (const auto& item : set.Items())
            if (item.Visible) wanted.push_back(item.Key);
        std::vector<std::string> keys;
        RunUntil([&] {
            keys.clear();
            if (const auto overlays = engine.Latest()->Overlays)
                for (const auto& overlay : *overlays) keys.push_back(overlay.Key);
            return keys == wanted;
        });
        return keys;
    }
    template <class T>
    static T* Dialog(QWidget* parent) {
        T* found = nullptr;
        RunUntil([&] { return (found = parent->findChild<T*>()) != nullptr; });
        return found;
    }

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
    EXPECT_TRUE(w->MainShield()->isVisible());
    EXPECT_EQ(w->MainShield()->TitleText(), "Generando datos simulados…");
    EXPECT_TRUE(RunUntil([&] { return !w->MainShield()->isVisible(); }));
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
    EXPECT_EQ(main->pos(), area.center() - QPoint(main->width() / 2, main->height() / 2));

    // A window filling its screen: Ctrl+N opens the next one 30 px further, but never past the edge.
    main->setGeometry(area);
    ASSERT_TRUE(RunUntil([&] { return main->frameGeometry().bottom() >= area.bottom() - 40; }));
    QKeyEvent ctrlN(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
    QApplication::sendEvent(main, &ctrlN);
    ASSERT_EQ(app.Windows().size(), 2u);
    ChartWindow* added = app.Windows()[1];
    RunUntil([&] { return added->isVisible(); });
    EXPECT_TRUE(area.contains(added->frameGeometry())) << added->frameGeometry().x() << "," << added->frameGeometry().y()
                                                       << " " << added->frameGeometry().width() << "x"
                                                       << added->frameGeometry().height();
}

TEST_F(AppTest, WindowsGiveTheirEnginesAndChartsTheIndicatorSetsOfTheirFiles) {
    // First start: no files, the default sets; the averages are computed and the charts show the
    // bar timer.
    App& app = Start();
    ChartWindow* w = app.Windows()[0];
    EXPECT_EQ(w->Indicators().Items(), ActiveIndicators::Defaults().Items());
    EXPECT_EQ(w->Side(0)->Indicators().Items(), ActiveIndicators::SidePaneDefaults(34).Items());
    EXPECT_EQ(w->Side(1)->Indicators().Items(), ActiveIndicators::SidePaneDefaults(200).Items());
    EXPECT_EQ(OverlayKeys(w->MainEngine(), w->Indicators()),
              (std::vector<std::string>{"sma", "fvg", "stacked", "vwap", "absorption", "big_trades", "bar_timer"}));
    // The SMA line, once the history is in.
    EXPECT_TRUE(RunUntil([&] {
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
    w->ApplyIndicators(set, true);
    EXPECT_TRUE(w->MainChart()->Crt());
    EXPECT_FALSE(w->MainChart()->BarTimer());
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
    const std::string saved = vc::test::ReadAll(data_ / "indicators.json");
    EXPECT_EQ(ActiveIndicators::FromJson(saved).Items(), set.Items());

    ChartWindow* second = app.OpenWindow("NQ", std::nullopt, std::nullopt, std::nullopt, false);
    EXPECT_EQ(second->Indicators().Items(), set.Items());
    EXPECT_FALSE(second->Side(0)->OwnIndicatorsFile());
    second->ApplyIndicators(ActiveIndicators::Defaults(), true);
    second->Side(0)->Apply(ActiveIndicators::Defaults(), true);
    EXPECT_EQ(vc::test::ReadAll(data_ / "indicators.json"), saved);
    EXPECT_FALSE(fs::exists(data_ / "indicators-side1.json"));
    w->Side(0)->Apply(ActiveIndicators::SidePaneDefaults(50), true);
    EXPECT_EQ(ActiveIndicators::Load(data_ / "indicators-side1.json").Items(), ActiveIndicators::SidePaneDefaults(50).Items());
    ChartWindow* third = app.OpenWindow("ES", std::nullopt, std::nullopt, std::nullopt, false);
    EXPECT_EQ(third->Side(0)->Indicators().Items(), ActiveIndicators::SidePaneDefaults(50).Items());
    EXPECT_EQ(third->Side(1)->Indicators().Items(), ActiveIndicators::SidePaneDefaults(200).Items());
}

TEST_F(AppTest, ASavedWorkspaceReopensItsWindowsAndUnknownNamesOpenOnES_M5WithTheReasonLogged) {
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
    EXPECT_EQ(app.Windows()[2]->Instrument().Symbol, "ES");
    EXPECT_EQ(app.Windows()[2]->Timeframe().Code, "M5");

    // Saving without changes writes the same windows back, in order.
    app.SaveWorkspace();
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

TEST_F(AppTest, WindowsOpenWithTheLayoutsValuesOrTheDefaults) {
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
    for (const Case c : {Case{0, fallback}, Case{3651, fallback}, Case{1, 1}, Case{3650, 3650}}) {
        WindowLayout l = Layout("ES", "M5", 10, 10, 900, 600);
        l.HistoryDays = c.Days;
        EXPECT_EQ(app_->OpenWindow("ES", std::nullopt, std::nullopt, l, false)->HistoryDays(), c.Expected) << c.Days;
    }
    // Only an X below -29999 means "centred"; -29999 itself is a position.
    ChartWindow* placed = app_->OpenWindow("ES", std::nullopt, std::nullopt, Layout("ES", "M5", -29999, 40, 900, 600), false);
    EXPECT_EQ(placed->pos(), QPoint(-29999, 40));
    ChartWindow* centred = app_->OpenWindow("ES", std::nullopt, std::nullopt, Layout("ES", "M5", -30000, 40, 900, 600), false);
    EXPECT_NE(centred->pos().x(), -30000);
    EXPECT_GT(centred->pos().x(), -1000);
    // A saved side timeframe pins its pane only.
    WindowLayout pinned = Layout("ES", "M5", 10, 10, 900, 600);
    pinned.SideTimeframes = {"M30"};
    ChartWindow* w = app_->OpenWindow("ES", std::nullopt, std::nullopt, pinned, false);
    w->ChangeTimeframe(*vc::core::market::Timeframes::Find("M1"));
    EXPECT_EQ(w->Group().SideTimeframe(0, w->Timeframe()).Code, "M30");
    EXPECT_EQ(w->Group().SideTimeframe(1, w->Timeframe()).Code,
              w->Group().SideTimeframesFor(w->Timeframe())[1].Code);
}

TEST_F(AppTest, UsableLayoutReplacesOnlyWhatIsUnknown) {
    std::string note;
    auto l = App::UsableLayout(Layout("NQ", "X7", 0, 0, 900, 600), &note);
    EXPECT_EQ(l.Symbol, "NQ");
    EXPECT_EQ(l.TimeframeCode, "M5");
    EXPECT_EQ(note, "temporalidad desconocida \"X7\"; se abre en NQ M5");
    l = App::UsableLayout(Layout("GC", "H1", 0, 0, 900, 600), &note);
    EXPECT_EQ(l.TimeframeCode, "H1");
    EXPECT_TRUE(note.empty());
}

TEST_F(AppTest, SaveAndExitSavesEveryWindowOnceThenClosesThemAll) {
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700), Layout("NQ", "M1", 30, 30, 900, 600),
                    Layout("GC", "H1", 60, 60, 900, 600)});
    App& app = Start();
    ChartWindow* main = app.Windows()[0];
    main->close();
    EXPECT_TRUE(main->isVisible());  // the dialog decides
    ExitDialog* dialog = Dialog<ExitDialog>(main);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("heroSubtitle")->text(),
              "Se cerrarán también las otras 2 ventana(s) y la aplicación.");
    app.Windows()[1]->ChangeTimeframe(*vc::core::market::Timeframes::Find("M3"));
    dialog->SaveButton()->click();
    EXPECT_TRUE(app.Windows().empty());
    EXPECT_TRUE(app.ShuttingDown());
    const auto saved = WorkspaceLayoutStore(WorkspaceFile()).Load();
    ASSERT_EQ(saved.Windows.size(), 3u);
    EXPECT_EQ(saved.Windows[1].TimeframeCode, "M3");
}

TEST_F(AppTest, ExitWithoutSavingLeavesTheFileAndCancelKeepsEverythingOpen) {
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700), Layout("NQ", "M1", 30, 30, 900, 600)});
    const std::string before = vc::test::ReadAll(WorkspaceFile());
    App& app = Start();
    ChartWindow* main = app.Windows()[0];
    main->close();
    Dialog<ExitDialog>(main)->CancelButton()->click();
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
    fs::create_directories(data_ / "workspace.net.json.tmp");  // the save cannot write its temporary file
    fs::create_directories(data_ / "workspace.net.json");
    main->close();
    Dialog<ExitDialog>(main)->SaveButton()->click();
    ConfirmDialog* report = Dialog<ConfirmDialog>(main);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->windowTitle(), "No se pudo guardar");
    EXPECT_EQ(app.Windows().size(), 1u);
    EXPECT_FALSE(app.ShuttingDown());
    report->ActionButton()->click();  // "Salir sin guardar"
    EXPECT_TRUE(app.Windows().empty());
    EXPECT_TRUE(app.ShuttingDown());
    EXPECT_NE(vc::test::ReadAll(log_).find("No se pudo guardar el workspace al salir"), std::string::npos);
}

TEST_F(AppTest, AShutdownOfTheWholeApplicationSavesOnceAndClosesWithoutAsking) {
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700), Layout("NQ", "M1", 30, 30, 900, 600)});
    App& app = Start();
    ChartWindow* main = app.Windows()[0];
    app.Windows()[1]->ChangeTimeframe(*vc::core::market::Timeframes::Find("M3"));
    app.ApplicationShutdownRequested();
    EXPECT_TRUE(app.ShuttingDown());
    const std::string saved = vc::test::ReadAll(WorkspaceFile());
    EXPECT_EQ(WorkspaceLayoutStore(WorkspaceFile()).Load().Windows.at(1).TimeframeCode, "M3");
    app.Windows()[1]->close();
    main->close();
    EXPECT_EQ(main->findChild<ExitDialog*>(), nullptr);
    EXPECT_TRUE(app.Windows().empty());
    EXPECT_EQ(vc::test::ReadAll(WorkspaceFile()), saved);  // the closes saved nothing more
}

TEST_F(AppTest, ClosingASecondaryWindowSavesTheOthersAndStopsItsFeedAndEngines) {
    WriteWorkspace({Layout("ES", "M5", 0, 0, 1100, 700), Layout("NQ", "M1", 30, 30, 900, 600)});
    App& app = Start();
    ChartWindow* second = app.Windows()[1];
    auto engine = second->Group().All();
    second->close();
    ASSERT_EQ(app.Windows().size(), 1u);
    const auto saved = WorkspaceLayoutStore(WorkspaceFile()).Load();
    ASSERT_EQ(saved.Windows.size(), 1u);
    EXPECT_EQ(saved.Windows[0].Symbol, "ES");
    for (const auto& e : engine) EXPECT_ANY_THROW(e->PostQuote(1, 2));  // disposed
}

TEST_F(AppTest, TheStoresAreMadeOnceAfterTheirBackupAndEveryChartGetsTheTickStore) {
    vc::storage::TickStore(data_ / "ticks.sqlite").Save("ES", std::vector<vc::core::market::Tick>{{1.7e9, 5000, 1}});
    App& app = Start();
    const auto store = app.TickStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(app.TickStore(), store);
    EXPECT_EQ(vc::storage::TickStore(data_ / "ticks.sqlite.bak-original").Load("ES", 0, 2e9).size(), 1u);
    for (const auto* chart : app.Windows()[0]->AllCharts()) EXPECT_EQ(chart->TickStore(), store);
    const auto history = app.HistoryCache();
    ASSERT_TRUE(history);
    EXPECT_EQ(app.HistoryCache(), history);
    EXPECT_TRUE(fs::exists(data_ / "history.sqlite"));
    EXPECT_FALSE(fs::exists(data_ / "history.sqlite.bak-original"));  // there was no file to keep
}

TEST_F(AppTest, ATickStoreThatCannotBeOpenedIsLoggedAndTheChartsHaveNone) {
    fs::create_directory(data_ / "ticks.sqlite");
    App& app = Start();
    EXPECT_FALSE(app.TickStore());
    EXPECT_FALSE(app.Windows()[0]->MainChart()->TickStore());
    EXPECT_NE(vc::test::ReadAll(log_).find("No se pudo abrir el almacén de ticks"), std::string::npos);
}

TEST_F(AppTest, AReplayChartIsAnUnsavedWindowOfItsOwnWithoutTheStoresAndEveryWindowOffersTheReplay) {
    App& app = Start();
    const std::vector<ChartWindow*> before = app.Windows();
    ChartWindow* window = app.CreateReplayChart("MES");
    EXPECT_EQ(app.Windows(), before);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->IsMain());
    EXPECT_EQ(window->Instrument().Symbol, "MES");
    EXPECT_NE(window->MainTradingPanel(), nullptr);
    EXPECT_FALSE(window->MainChart()->TickStore());
    for (ChartWindow* w : {before.front(), window}) {
        w->RebuildViewMenu();
        QStringList texts;
        for (QAction* a : w->ViewMenu()->actions()) texts << a->text();
        EXPECT_TRUE(texts.contains("Replay en el gráfico…")) << texts.join("|").toStdString();
    }
    window->CloseConfirmed();
    app.SaveWorkspace();
    EXPECT_EQ(WorkspaceLayoutStore(WorkspaceFile()).Load().Windows.size(), before.size());
}

TEST_F(AppTest, OneJournalForTheRunAndAtMostOneDiaryWindow) {
    App& app = Start();
    const auto journal = app.Journal();
    ASSERT_TRUE(journal);
    EXPECT_EQ(app.Journal(), journal);
    EXPECT_EQ(journal->Path(), data_ / "trades.json");

    EXPECT_EQ(app.DiaryWindow(), nullptr);
    app.ShowDiaryWindow();
    vc::app::diary::DiaryWindow* diary = app.DiaryWindow();
    ASSERT_NE(diary, nullptr);
    EXPECT_TRUE(diary->isVisible());
    app.ShowDiaryWindow();
    EXPECT_EQ(app.DiaryWindow(), diary);
    diary->close();
    EXPECT_TRUE(RunUntil([&] { return app.DiaryWindow() == nullptr; }));  // forgotten once closed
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
    chain->close();
    EXPECT_TRUE(RunUntil([&] { return app.OptionChainWindow() == nullptr; }));
    app.ShowOptionChainWindow();
    EXPECT_NE(app.OptionChainWindow(), nullptr);
}

TEST_F(AppTest, ChartWindowsDrawTheJournalsTradesOfTheirInstrument) {
    App& app = Start();
    ChartWindow* window = app.Windows()[0];
    auto& journal = *app.Journal();
    journal.RecordFill("ES", "MES", 0.25, 5, false, true, 1, 5000, 1.7e9, "", "");
    journal.RecordFill("ES", "MES", 0.25, 5, false, false, 1, 5001, 1.7e9 + 60, "", "");
    journal.RecordFill("NQ", "MNQ", 0.25, 2, false, true, 1, 18000, 1.7e9, "", "");
    journal.RecordFill("NQ", "MNQ", 0.25, 2, false, false, 1, 18001, 1.7e9 + 60, "", "");
    EXPECT_TRUE(window->MainChart()->ClosedTrades().empty());  // the change is posted
    ASSERT_TRUE(RunUntil([&] { return !window->MainChart()->ClosedTrades().empty(); }));
    for (const auto* chart : window->AllCharts()) {
        ASSERT_EQ(chart->ClosedTrades().size(), 1u);
        EXPECT_EQ(chart->ClosedTrades()[0].TradedSymbol, "MES");
    }
}

TEST_F(AppTest, AnUnusableJournalFileAndAFailingSaveAreShownToTheUser) {
    vc::test::WriteAll(data_ / "trades.json", "{\"trades\": [");
    App& app = Start();
    const auto journal = app.Journal();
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
    EXPECT_NE(log.rfind("ERROR", at), std::string::npos);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "journalProblem") w->close();
    ASSERT_TRUE(RunUntil([&] { return problem().isEmpty(); }));

    // Writing fails while a folder stands where the file goes.
    fs::create_directory(data_ / "trades.json");
    journal->RecordFill("ES", "MES", 0.25, 5, false, true, 1, 5000, 1.7e9, "", "");
    journal->Flush();
    ASSERT_TRUE(RunUntil([&] { return !problem().isEmpty(); }));
    EXPECT_TRUE(problem().startsWith("No se pudo guardar el diario de trades: ")) << problem().toStdString();
}

}  // namespace

namespace {

TEST_F(AppTest, MirroredSettingsArePulledBeforeThePreferencesAndPushedAgainAtExit) {
    const fs::path mirror = folder_.Path() / "unidad" / "ajustes";
    fs::create_directories(mirror);
    vc::test::WriteAll(mirror / "preferences.json", R"({"tick_server": "http://espejo:8080"})");
    vc::test::WriteAll(data_ / "settings-mirror.txt", mirror.string());
    App& app = Start();
    EXPECT_EQ(app.LoadedPreferences().TickServer, "http://espejo:8080");
    ASSERT_TRUE(RunUntil([&] { return !app.Windows().empty(); }));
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
    app_->Connections().Add(rithmic);
    ASSERT_TRUE(RunUntil([&] { return !bar->RithmicText()->isHidden(); }));
    EXPECT_EQ(bar->RithmicText()->text(), "Rithmic · desconectado");
    dialog->close();
}

}  // namespace
