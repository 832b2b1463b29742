#pragma once
// The application object: what lives as long as the process (data folder, workspace store, alert
// log, the registry of open chart windows and the services made on first use), the start-up
// sequence, the workspace restore and its saves, and the shut-down guard of the workspace.
// One per process; UI thread, except the services made on first use, which any thread may ask for.
//
// The two broker connection services (Interactive Brokers on "connection.json", Rithmic) live
// from construction to destruction, where they are disposed after the windows.

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QObject>
#include <QPointer>
#include <boost/signals2/connection.hpp>

#include "Core/Alerts/AlertLog.h"
#include "Core/Common/HandlerGate.h"
#include "Core/Copy/CopyGroupStore.h"
#include "Core/Panel/ProtectedPositions.h"
#include "Core/Panel/TradingDestinations.h"
#include "Core/Settings/Preferences.h"
#include "Core/Settings/WindowLayout.h"
#include "Core/Settings/WorkspaceLayoutStore.h"

class QApplication;
class QScreen;
class QString;

namespace vc::core::connections {
class ConnectionStore;
class IPasswordProtector;
}  // namespace vc::core::connections
namespace vc::core::journal {
class TradeJournal;
}
namespace vc::core::settings {
class HotkeyStore;
}
namespace vc::core::diagnostics {
class RenderStats;
}
namespace vc::core::quotes {
class FavoritesStore;
}
namespace vc::ibkr {
class QuotesService;
}
namespace vc::storage {
class HistoryCache;
class TickStore;
}  // namespace vc::storage

namespace vc::app {

namespace connections {
class IbkrConnection;
class RithmicConnection;
}

class ChartWindow;
class QtTranslations;
namespace diagnostics {
class UiLatencyProbe;
class UiStallWatchdog;
}
namespace updates {
class UpdateController;
}
namespace feeds {
class SimulatedMarkets;
}
namespace diary {
class DiaryWindow;
}
namespace chains {
class OptionChainService;
class OptionChainWindow;
}  // namespace chains
namespace panel {
class IbkrConnectionView;
}
namespace greeks {
class GreeksWindow;
class OptionsGreeksService;
}  // namespace greeks

class App final : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<std::string_view, 4> DefaultSymbols = {"ES", "GC", "CL", "NQ"};
    static constexpr int ExitStartupFailure = 1;
    static constexpr int MaxCopyMultiplier = 5;

    // What a test puts in place of the system's; each one left empty is the program's own.
    struct Overrides {
        // The Rithmic connection (its transports and timings).
        std::function<std::unique_ptr<connections::RithmicConnection>()> MakeRithmic;
        // Seals the saved passwords of the connection profiles (the user's keyring).
        std::shared_ptr<core::connections::IPasswordProtector> Passwords;
    };

    explicit App(std::filesystem::path dataFolder, QObject* parent = nullptr, Overrides overrides = {});
    ~App() override;

    // The process-wide application object; null while there is none.
    static App* Current() noexcept;

    // "--measure": what the measurement run opens, for how long, and where its report goes.
    // "--measure-start" (StartUp): the normal start-up, its terms accepted by the run itself and
    // never recorded, measured from the first window shown (the splash); the windows are the
    // workspace's.
    struct Measurement {
        int Windows = 0;
        double Seconds = 0;
        std::filesystem::path Report;
        bool StartUp = false;
        // Symbol and timeframe code of each window; empty: DefaultSymbols in the default timeframe.
        std::vector<std::pair<std::string, std::string>> Charts;
        double TradesPerSecond = 0;  // of the simulated market; 0: its own rate
    };
    static constexpr int MeasureWarmUpMs = 3000;
    static constexpr int MeasureWidth = 900;
    static constexpr int MeasureHeight = 600;

    // Styles of the whole application (before anything is shown).
    static void Initialize(QApplication& application);
    // The window icon and the UI delay probe, then the start-up sequence (or the measurement run
    // when one was asked for) posted to the UI thread.
    void OnFrameworkInitializationCompleted(QApplication& application);
    // Makes this run a measurement run; before OnFrameworkInitializationCompleted.
    void RequestMeasurement(Measurement measurement) { measurement_ = std::move(measurement); }
    // Opens the windows on the simulated market, measures after the warm-up, writes the report and
    // ends the event loop (0; ExitStartupFailure when the report cannot be written). Saves nothing.
    void StartMeasurement(const Measurement& measurement);
    // "--measure-start": ticks the acceptance of the terms dialog and presses "Aceptar y continuar".
    void AcceptTermsForMeasurement();
    // "--measure-start": measures from now (the splash just shown), then reports and ends the
    // event loop as StartMeasurement does.
    void MeasureFromFirstWindow();
    // The update controller, made by the start-up sequence; null before.
    updates::UpdateController* Updates() const noexcept { return updates_.get(); }
    // The update controller's shut-down request: saves the workspace and closes every window;
    // false when the save failed (the user was asked).
    bool RequestShutdownForUpdate();

    const std::filesystem::path& DataFolder() const noexcept { return dataFolder_; }
    std::filesystem::path IndicatorsPath() const { return dataFolder_ / "indicators.json"; }
    core::settings::WorkspaceLayoutStore& Workspace() noexcept { return workspace_; }
    core::alerts::AlertLog& Alerts() noexcept { return alerts_; }
    // The saved copy groups ("copy_groups.json", multipliers up to MaxCopyMultiplier).
    core::copy::CopyGroupStore& CopyGroups() noexcept { return copyGroups_; }
    // The process's Interactive Brokers connection, on "connection.json" in the data folder.
    connections::IbkrConnection& Ibkr() noexcept { return *ibkr_; }
    // The process's Rithmic connection.
    connections::RithmicConnection& Rithmic() noexcept { return *rithmic_; }
    // Created on first use, from any thread, once; loaded at creation.
    core::settings::HotkeyStore& Hotkeys();
    // The connection profiles ("connections.json"), made on first use with the password protector
    // of this system (the user's keyring when it answers); UI thread.
    core::connections::ConnectionStore& Connections();
    // The recorded-tick store "ticks.sqlite" and the bar-history cache "history.sqlite", each made
    // on first use from any thread, once: the data folder, the one-time ".bak-original" copy of
    // the file (made off the UI thread at the first start), then the store. A damaged file is set
    // aside as "<name>.corrupt-<time>" (the user is told) and a new store starts; a path that is
    // no regular file is never opened. None for the rest of the run when that fails otherwise (the
    // log says why; for the tick store the user is told too, since nothing gets recorded).
    std::shared_ptr<storage::TickStore> TickStore();
    std::shared_ptr<storage::HistoryCache> HistoryCache();
    // The trade journal on "trades.json", made on first use from any thread, once. A file that
    // could not be used, and a write that starts failing, are shown to the user.
    std::shared_ptr<core::journal::TradeJournal> Journal();
    // Opens the trade diary on the journal, or brings the open one to the front; a closed diary is
    // forgotten. These windows stand on their own, placed below the menu bar of the window that
    // asked for them (`opener`).
    void ShowDiaryWindow(const QWidget* opener = nullptr);
    diary::DiaryWindow* DiaryWindow() const noexcept;
    // Opens the greeks window over the greeks service (made on first use over the connection and
    // kept for the run), or brings the open one to the front; a closed window is forgotten.
    void ShowGreeksWindow(const QWidget* opener = nullptr);
    greeks::GreeksWindow* GreeksWindow() const noexcept;
    // Opens the option chain window over the chain service (made on first use over the connection
    // and kept for the run) with the favourites as underlyings, or brings the open one to the front.
    void ShowOptionChainWindow(const QWidget* opener = nullptr);
    chains::OptionChainWindow* OptionChainWindow() const noexcept;
    // The watchlist quotes over the Interactive Brokers connection, with the favourites and the
    // watchlist in "favorites.json" of the data folder; made on first use (UI thread) and kept for
    // the run.
    ibkr::QuotesService& Quotes();
    core::quotes::FavoritesStore& Favorites();
    // The preferences loaded by the start-up sequence (defaults before).
    const core::settings::Preferences& LoadedPreferences() const noexcept { return preferences_; }

    // The start-up sequence has run to its end: the workspace's windows built and shown, the
    // notices told.
    bool StartupDone() const noexcept { return startupDone_; }

    // Open chart windows in the order they were opened.
    const std::vector<ChartWindow*>& Windows() const noexcept { return windows_; }
    bool ShuttingDown() const noexcept { return shuttingDown_; }

    // The start-up sequence; on failure it logs, sets the shut-down flag without saving, and ends
    // the event loop with exit code 1. Until the user accepts the terms it waits for the terms
    // dialog; a refusal ends the event loop with exit code 0, nothing opened or saved.
    void StartApplication();
    void RestoreWorkspace();

    // Creates, registers and wires a chart window; does not show it. An unknown symbol or a
    // layout's unknown timeframe opens the window on "ES" / "M5", and the log says why. Without
    // connections (the measurement windows) it has none of the user's stores and files beyond the
    // shared preferences and hotkeys: no broker connection, tick store, history cache, journal,
    // drawings, hedge or strategies, and no source other than the simulated one. A window with
    // render stats starts from the default indicators, not the main window's.
    ChartWindow* OpenWindow(const std::string& symbol, std::optional<std::int32_t> seed,
                            std::optional<std::filesystem::path> ownIndicatorFile,
                            std::optional<core::settings::WindowLayout> layout, bool isMain,
                            std::shared_ptr<core::diagnostics::RenderStats> renderStats = nullptr,
                            bool withConnections = true, bool inSteps = false);

    // A window for a replay of the symbol's tapes: its own Interactive Brokers connection, never
    // connected (kept until the window is gone), the shared hotkeys and alert log, the preferences
    // file and the default indicators file; nothing else of the application. Returned unshown and
    // not registered in Windows, so the workspace never stores it.
    ChartWindow* CreateReplayChart(const std::string& symbol);
    // The key of a new window's strategies files: the recorded one unless another window alive has
    // it (or it is unusable); else "main" for the main window, "window_" + symbol for the others,
    // followed by "_2", "_3"… while a window alive has it.
    static std::string StrategiesKeyFor(const std::string& symbol, bool isMain, const std::string& recorded);
    // The launcher of a replay on a chart over the window ("Replay en el gráfico…").
    void OpenReplayLauncher(QWidget* parent);

    // Writes the layouts of all open windows (nothing while the start-up restores the workspace);
    // raises the store's Error when the file cannot be written.
    void SaveWorkspace();
    // Saves once for shut-down; true when the program may close. When the save fails the user is
    // told and asked whether to exit without saving; false then (nothing closes yet).
    bool SaveWorkspaceForShutdown();
    void DiscardWorkspaceForShutdown();
    // The desktop asks the whole application to end: save once; the windows then close without
    // asking.
    void ApplicationShutdownRequested();
    // The system tells the program to end (SIGINT, SIGTERM, SIGHUP): a close without questions. The
    // workspace is saved as "Guardar y salir" saves it (once the start-up has restored it; a
    // failure is logged), every window closes (its feeds stop and the recorders write what they
    // hold), trades the tick store still refuses are exported beside the data folder or in another
    // place of the user's (TickExports), and the event loop ends with 0.
    void EndOnSystemRequest();
    // Where "Exportar junto a los datos" puts the trades the tick store did not take, and the first
    // place a close without questions tries: the folder that holds the data folder.
    std::filesystem::path UnwrittenTicksFolder() const { return dataFolder_.parent_path(); }
    // Trades that ended unwritten and unexported in a run of this process (the exit code says so).
    static std::size_t TicksLostAtExit() noexcept;
    // The box that offers the exports of earlier runs at the start, while it is open.
    QWidget* TickExportsBox() const noexcept { return tickExports_.data(); }

    // The layout a window really opens with: an unknown symbol becomes "ES" and an unknown
    // timeframe "M5"; `note` gets the Spanish reason when something was replaced.
    static core::settings::WindowLayout UsableLayout(core::settings::WindowLayout layout, std::string* note);

private:
    // Start-up steps around the terms gate.
    void EnsureTerms();
    void StartAfterTerms();
    void RunStartupStep(const std::function<void()>& step);
    void FailStartup(const std::exception_ptr& error);
    void EndWithoutTerms();

    // The settings mirror: newer mirrored files pulled before the preferences are read, and pushes
    // from the end of start-up to exit.
    void PullMirroredSettings();
    void StartPushingSettings();
    // The update controller after the preferences, its checks after the restore, and the UI-stall
    // watchdog as the last step.
    void CreateUpdateController();
    void StartWatchdog();

    // The splash card: shown once the toolkit is up, painted between the long start-up steps,
    // closed when the main window has opened or the start ends early.
    void ShowSplash();
    void TickSplash();
    void SetSplashStatus(const QString& text);

    // The stores' files before they open (once each, any thread): a damaged one set aside, a
    // readable one copied once to "<name>.bak-original".
    void PrepareTickStoreFile(const std::function<void(double)>& progress);
    void PrepareHistoryCacheFile(const std::function<void(double)>& progress);
    // Whether a store's file still lacks its one-time copy.
    bool StoreFilesNeedCopies() const;
    // Runs `next` at once when no copy is due; otherwise makes the copies on a thread of its own,
    // with their progress on the card, and then runs `next` on the UI thread.
    void PrepareStoreFilesThen(std::function<void()> next);
    // The start-up after the stores' files: the windows, the update checks, auto-connect, mirror
    // pushes, the watchdog and the notice of the files set aside.
    void OpenWorkspaceAndFinishStartup();
    void FinishStartup();

    // The workspace's window layouts, the default window when there are none (the file's notes told).
    std::vector<core::settings::WindowLayout> LayoutsToRestore();
    // One window of the workspace (the first is the main window).
    ChartWindow* OpenRestoredWindow(const core::settings::WindowLayout& layout, bool isMain, bool inSteps);
    // The start-up's restore: the windows built hidden, in steps over turns of the event loop, so
    // that none holds the UI thread long; then shown together and `then` run.
    void RestoreWorkspaceInSteps(std::function<void()> then);
    void ContinueRestore();
    void ContinueRestoreLater();
    void FinishRestore();
    void CloseSplash();

    // Connects the saved profiles marked for automatic connection (Interactive Brokers and Rithmic).
    void StartAutoConnect();

    // The notices about the user's files: those of the start-up in one box at its end, each kept
    // in the alert log; a later one in the alert log and on the main window.
    void ShowStartupFileNotices();
    void TakeLaterFileNotices();
    // A clock found off (the computer's, a feed's stamps, a gateway's): told once, in the alert log
    // and on every window.
    void TellClock(const std::string& text);

    void OnWindowClosed(ChartWindow* window);
    // After a window's feeds stopped: once the exit has closed the last one, the trades the tick
    // store did not take are asked about (UnwrittenTicksDialog), or exported when nobody is asked.
    void OnWindowEnded();
    // Exports the trades kept unwritten into the first place that takes them (TickExports); at
    // the `last` chance, trades none takes are lost: noted for the next start, told on the standard
    // error and counted in TicksLostAtExit.
    void ExportUnwrittenTicksWithoutAsking(bool last = false);
    // The start's notices of trades an earlier run lost, and its offer of those it exported.
    void TellLostTicks();
    void OfferTickExports();
    // Saves once for shut-down; the error when the save failed (the flag stays unset then).
    std::exception_ptr SaveWorkspaceOnceForShutdown();
    // Sets the shut-down flag; the notices from then on are the exit's, which TellExitNotices
    // writes on the standard error at the end.
    void BeginShutdown();
    void TellExitNotices();
    // The window's requests for other windows (a new chart window, the tool windows) go to the
    // application; replay windows' too.
    void RouteRequests(ChartWindow* window);
    void OpenNewWindow(ChartWindow* requester, const std::string& symbol);
    // A new window 30 px right of and below the one it copies, smaller where the screen would cut
    // it (the other way where no room is left), so that both are seen; inside the screen.
    static void CascadeFrom(ChartWindow* window, const ChartWindow* from, const QScreen* screen);
    void ReportFailedShutdownSave(const std::string& message);
    // A warning about the trade journal's file, shown on the UI thread (any thread may call).
    void ReportJournalProblem(const std::string& text);
    void DisposeRithmic();
    void TellIncompatibleGateway();

    // Taken before anything of the run can set a file aside: notices from here on are this run's.
    std::size_t fileNoticesMark_;
    std::filesystem::path dataFolder_;
    std::shared_ptr<core::connections::IPasswordProtector> passwords_;
    core::settings::WorkspaceLayoutStore workspace_;
    core::alerts::AlertLog alerts_;
    core::copy::CopyGroupStore copyGroups_;
    // The positions a stop of the program protected, shared by every trading panel of the run.
    std::shared_ptr<core::panel::ProtectedPositions> protections_;
    std::unique_ptr<connections::IbkrConnection> ibkr_;
    std::unique_ptr<connections::RithmicConnection> rithmic_;
    // A gateway whose version of the API this program does not speak goes to the alerts once each
    // time an attempt meets it (the version told last, 0 after a good connection).
    std::atomic<int> toldIncompatibleVersion_{0};
    boost::signals2::scoped_connection ibkrVersionTold_;
    std::once_flag hotkeysOnce_;
    std::unique_ptr<core::settings::HotkeyStore> hotkeys_;
    std::unique_ptr<core::connections::ConnectionStore> connections_;
    // The saved profiles and copy groups every trading panel and left panel of the windows share.
    core::panel::TradingDestinations destinations_;
    std::once_flag tickStoreOnce_;
    std::shared_ptr<storage::TickStore> tickStore_;
    std::once_flag historyCacheOnce_;
    std::shared_ptr<storage::HistoryCache> historyCache_;
    std::once_flag journalOnce_;
    std::shared_ptr<core::journal::TradeJournal> journal_;
    boost::signals2::scoped_connection journalSaveFailed_;
    QPointer<diary::DiaryWindow> diary_;
    std::unique_ptr<greeks::OptionsGreeksService> greeksService_;
    QPointer<greeks::GreeksWindow> greeks_;
    std::unique_ptr<chains::OptionChainService> chainService_;
    std::unique_ptr<core::quotes::FavoritesStore> favorites_;
    std::unique_ptr<panel::IbkrConnectionView> quotesConnection_;
    std::unique_ptr<ibkr::QuotesService> quotes_;
    QPointer<chains::OptionChainWindow> chain_;
    core::settings::Preferences preferences_;
    std::vector<ChartWindow*> windows_;
    ChartWindow* mainWindow_ = nullptr;
    bool shuttingDown_ = false;
    std::size_t exitNoticesMark_ = 0;
    // The program ends without asking anybody (the system or the updater ends it).
    bool endingWithoutQuestions_ = false;
    bool endRequested_ = false;
    QPointer<QWidget> unwrittenTicks_;
    QPointer<QWidget> tickExports_;
    QPointer<QWidget> startupNotices_;
    QPointer<QWidget> splash_;
    // A restore in steps under way.
    struct Restore {
        std::vector<core::settings::WindowLayout> Layouts;
        std::vector<QPointer<ChartWindow>> Opened;
        std::function<void()> Then;
    };
    std::unique_ptr<Restore> restore_;
    bool startupDone_ = false;
    std::optional<Measurement> measurement_;
    // One simulated market per instrument for every chart window.
    std::shared_ptr<feeds::SimulatedMarkets> simulatedMarkets_;
    std::shared_ptr<core::diagnostics::RenderStats> measuredFrames_;  // "--measure-start"
    std::shared_ptr<diagnostics::UiLatencyProbe> probe_;                // "--measure-start"
    std::unique_ptr<updates::UpdateController> updates_;
    std::unique_ptr<diagnostics::UiStallWatchdog> watchdog_;
    // Cleared when the application goes, so that work posted from another thread meanwhile
    // reaches nothing.
    std::shared_ptr<std::atomic<App*>> alive_ = std::make_shared<std::atomic<App*>>(this);
    // Calls into this object from worker threads (the export box's store): closed, and waited for,
    // first when it goes.
    core::common::HandlerGate workerCalls_;
    boost::signals2::scoped_connection fileNoticeAdded_;
    boost::signals2::scoped_connection ibkrClockTold_;
    boost::signals2::scoped_connection rithmicClockTold_;
    std::once_flag tickStorePrepared_;
    std::once_flag historyCachePrepared_;
    std::thread storePreparation_;
    // Qt's own dialogs and buttons in Spanish, and every window placed inside its screen as it
    // opens, for the life of the application.
    std::unique_ptr<QtTranslations> qtTexts_;
    std::unique_ptr<QObject> placement_;
};

}  // namespace vc::app
