#pragma once
// The main window of one instrument: the main chart and the two side charts fed by one chart
// group, the simulated feed, the loading shields, the history and timeframe choices, the window
// layout the workspace stores, the active indicator sets of its charts, and the close flow with
// its exit dialog.
//
// The menu bar (file commands, a view menu rebuilt at each opening, settings dialogs, help), the
// timeframe chips of every chart, the side panes' headers (caption, chips, "Auto", gear, history
// days), the indicator legends, catalogue and settings dialog, the lower-timeframe inset, the
// fixed shortcuts and the user's hotkeys, and maximising one chart.
// With an Interactive Brokers connection the connection status bar sits at the foot, holding the
// feed status text, and opens the connections dialog.
// The window takes its ticks from the simulated source or, with the application's Interactive
// Brokers connection, from Interactive Brokers (through a latency-tracking input measured against
// the gateway's clock). The journal's closed trades of the instrument are handed to every chart
// (trade marks). With the IB connection service the main chart and each side pane trade through a
// trading panel of their own (the main one beside the chart, shown by T), whose fills the journal
// records.
//
// A replay window plays recorded tick tapes instead of a feed (StartReplay): the replay bar under
// the menu row, a simulated replay account in every trading panel on the replay clock.
//
// The source follows the connection profile marked as market-data provider: Interactive Brokers or,
// with the application's Rithmic connection, Rithmic (through a latency-tracking input of its own,
// measured against the Interactive Brokers gateway's clock shift); simulated without one.
//
// While a broker source loads or is away the charts show the bar-history cache's bars, and live
// data comes back when the connection does; each chart's context menu reloads its candles.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <boost/signals2/connection.hpp>
#include <QString>
#include <QWidget>

#include "App/Feeds/ChartSource.h"
#include "Core/History/TickLatency.h"
#include "Core/Common/LocalTime.h"
#include "Core/Connections/ConnectionKind.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Structure/StrongObSettings.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"
#include "Core/Settings/Preferences.h"
#include "Core/Settings/WindowLayout.h"
#include "Core/Sounds/TradingSoundMonitor.h"

class QComboBox;
class QHBoxLayout;
class QDialog;
class QKeyEvent;
class QMenu;
class QLabel;
class QVBoxLayout;
class QSplitter;
class QTimer;

namespace vc::core::alerts {
class AlertLog;
}
namespace vc::core::analysis {
class CrtSetupTracker;
}
namespace vc::core::chart {
class ChartEngine;
class ChartGroup;
struct ChartSnapshot;
}  // namespace vc::core::chart
namespace vc::core::diagnostics {
class RenderStats;
}
namespace vc::core::journal {
class TradeJournal;
}
namespace vc::core::settings {
class HotkeyStore;
class PreferencesStore;
}  // namespace vc::core::settings

namespace vc::storage {
class HistoryCache;
class TickStore;
}  // namespace vc::storage

namespace vc::core::drawings {
class LineAlarmWatch;
}
namespace vc::core::quotes {
class FavoritesStore;
}
namespace vc::ibkr {
class QuotesService;
}
namespace vc::app {
class FittedText;
class TickerBox;
}
namespace vc::app::chart {
class ChartPersistence;
class DrawingToolbar;
class PanelSettingsButton;
class SidePane;
class LowerTimeframeWindow;
class FootprintChartControl;
class IndicatorLegend;
class TimeframeChips;
class LoadingShield;
}  // namespace vc::app::chart
namespace vc::app::connections {
class IbkrConnection;
class IbkrStatusBar;
class RithmicConnection;
}  // namespace vc::app::connections
namespace vc::app::feeds {
class IbkrFeedDriver;
class LatencyTrackingInput;
class RecordingWatch;
class ReplayFeedDriver;
class RithmicFeedDriver;
class SimulatedFeedDriver;
class SimulatedMarkets;
}  // namespace vc::app::feeds
namespace vc::app::replay {
class ReplayBar;
}
namespace vc::core::replay {
class TickTape;
}
namespace vc::app::trading {
enum class ExitChoice;
class TradingPanel;
struct TradingPanelInputs;
}  // namespace vc::app::trading
namespace vc::core::brokers {
struct ExecutionReport;
}
namespace vc::core::panel {
class ProtectedPositions;
struct TradingDestinations;
}

namespace vc::app::updates {
class UpdateController;
}
namespace vc::app::panel {
class LeftPanel;
struct LeftPanelInputs;
class LeftPanelHandle;
class LeftPanelTab;
class MacroCalendarService;
}  // namespace vc::app::panel
namespace vc::app::gamma {
class GammaController;
class GammaRegimeBadge;
class GammaRegimeWatcher;
}  // namespace vc::app::gamma

namespace vc::core::strategies {
class HedgeRoute;
class HedgeStrategyManager;
}  // namespace vc::core::strategies

namespace vc::app {

class HideAmountsButton;
namespace autostrategies {
class ChartStrategies;
}

class ChartWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 1100;
    static constexpr int DefaultHeight = 700;
    static constexpr int SidePaneCount = 2;
    // Repaint reasons of the settings the window hands its charts.
    static constexpr int BarTimerRepaint = 118;

    struct Inputs {
        // The per-user data folder: sizes of the caches and clearing the bar-history cache.
        std::optional<std::filesystem::path> DataFolder;
        std::string Symbol;
        std::optional<std::int32_t> SimulationSeed;
        std::optional<std::chrono::milliseconds> SimulationBurstPeriod;  // the simulated feed's own when empty
        // The simulated market's time in epoch seconds (tests); the system clock when empty.
        std::function<double()> SimulationClock;
        // The program's simulated markets, shared by its windows; none: a market of the window's own.
        std::shared_ptr<feeds::SimulatedMarkets> SimulatedMarkets;
        std::optional<std::filesystem::path> IndicatorsFile;
        core::settings::HotkeyStore* Hotkeys = nullptr;           // a default store when null
        std::optional<std::filesystem::path> PreferencesFile;     // defaults when absent
        std::optional<core::settings::WindowLayout> Layout;
        // The key of the window's strategies files ("strategies_" + key + ".json"); empty: "main"
        // for the main window, else "window_" + symbol. The shell gives each window a key of its own.
        std::string StrategiesKey;
        core::alerts::AlertLog* Alerts = nullptr;                 // a new log when null
        std::optional<std::filesystem::path> DefaultIndicatorsFile;
        bool IsMain = false;
        // Built in steps: the constructor makes the engines and the side panes, and each call of
        // BuildNextStep the next share of the rest (the layout, the trading panels, the
        // strategies and drawings, the left panel's tabs, the left panel, the data), so that none
        // holds the UI thread long. Otherwise the constructor builds it all.
        bool BuiltInSteps = false;
        std::shared_ptr<storage::TickStore> TickStore;            // none: no recorded ticks
        std::shared_ptr<storage::HistoryCache> HistoryCache;      // none: no bar-history cache
        connections::RithmicConnection* Rithmic = nullptr;        // none: no Rithmic source
        // Gets every chart frame's draw time (the measurement mode); none in normal use.
        std::shared_ptr<core::diagnostics::RenderStats> RenderStats;
        connections::IbkrConnection* Ibkr = nullptr;              // none: only simulated data
        // The kind of the connection profile marked as market-data provider, none without one;
        // unset: the window stays on simulated data.
        std::function<std::optional<core::connections::ConnectionKind>()> MarketDataProviderKind;
        std::shared_ptr<core::journal::TradeJournal> Journal;     // none: no trade marks
        core::panel::TradingDestinations* Destinations = nullptr;  // none: no copy groups
        // The positions a stop of the program protected, shared with the run's other windows;
        // none: one of the window's own, in memory.
        std::shared_ptr<core::panel::ProtectedPositions> Protections;
        // Adjusts the inputs of each trading panel before it is made (tests: executor, clock,
        // questions).
        std::function<void(trading::TradingPanelInputs&)> TradingPanelSetup;
        // Where the charts keep their drawings and volume-profile ranges; none: in memory only.
        std::optional<std::filesystem::path> DrawingsFolder;
        // Menus: saving the workspace now ("Guardar workspace"; none: no entry) and the update
        // controller ("Buscar actualizaciones…"; none: no entry).
        std::function<void()> SaveWorkspace;
        updates::UpdateController* Updates = nullptr;
        // Makes the connections dialog over the given window; none: the bar's button opens nothing.
        std::function<QDialog*(QWidget*)> ConnectionsDialogFactory;
        // Whether a Rithmic profile is saved (the status bar's Rithmic segment); none: false.
        std::function<bool()> HasRithmicProfile;
        // The weekly macro calendar whose events the main chart shows; none: the process's.
        panel::MacroCalendarService* MacroCalendar = nullptr;
        // Opens the launcher of a replay on a chart over the given window ("Replay en el
        // gráfico…"); none: no entry.
        std::function<void(QWidget*)> OpenReplayLauncher;
        // The application's watchlist quotes, whose store holds the favourites; none: no favourites
        // dialog, and the favourites on "favorites.json" of the data folder.
        ibkr::QuotesService* Quotes = nullptr;
        // The application opens the greeks and option chain windows for this one ("Griegas de
        // opciones…", "Cadena de opciones…" with the Interactive Brokers connection); false: no entries.
        bool OptionWindows = false;
    };

    // What the shell gives the main window (set with SetMainWindowHooks).
    struct MainWindowHooks {
        std::function<std::vector<ChartWindow*>()> OtherWindows;
        // "Guardar y salir" (also a confirmed close of the main window): saves the workspace;
        // false when the program must not close (the save failed and the user was told).
        std::function<bool()> CloseConfirmed;
        // "Salir sin guardar".
        std::function<void()> CloseDiscarded;
    };

    explicit ChartWindow(Inputs inputs);
    ~ChartWindow() override;

    const core::market::Instrument& Instrument() const noexcept { return instrument_; }
    const core::market::Timeframe& Timeframe() const noexcept { return timeframe_; }
    int HistoryDays() const noexcept { return historyDays_; }
    bool IsMain() const noexcept { return inputs_.IsMain; }
    const core::settings::Preferences& Preferences() const noexcept { return preferences_; }

    chart::FootprintChartControl* MainChart() const noexcept { return mainChart_; }
    chart::LoadingShield* MainShield() const noexcept { return mainShield_; }
    // The main chart, then the side charts in pane order.
    std::vector<chart::FootprintChartControl*> AllCharts() const;
    core::chart::ChartEngine& MainEngine() const noexcept { return *mainEngine_; }
    core::chart::ChartGroup& Group() const noexcept { return *group_; }
    // The side panes: 0 the top one, 1 the bottom one.
    chart::SidePane* Side(int pane) const { return sidePanes_.at(static_cast<std::size_t>(pane)); }

    // Indicators. The main chart's set comes from the window's indicators file, else from the
    // default indicators file (the main chart's defaults when the file is missing or unusable);
    // each side pane's from "indicators-side1.json" / "indicators-side2.json" beside the window's
    // own file, else beside the default file (a side pane's defaults when missing). Only files
    // beside the window's own indicators file are ever written.
    const core::indicators::ActiveIndicators& Indicators() const noexcept { return indicators_; }
    // Makes the set the main chart's: its engine computes the visible indicators, the chart gets
    // the "crt" settings (visible or not) and the visible "bar_timer" settings. With `save` and an
    // indicators file of its own, writes the set there; errors of writing reach the caller.
    void ApplyIndicators(core::indicators::ActiveIndicators set, bool save);
    // The main chart gets the bar-timer settings of the visible "bar_timer" entry, and repaints.
    void ApplyBarTimer();

    // A window built in steps (Inputs::BuiltInSteps): builds the next share; false once nothing is
    // left (at once after the window has closed). CompleteStages builds what is left.
    bool BuildNextStep();
    void CompleteStages();
    bool Built() const noexcept { return stages_.empty(); }

    // The record the workspace file stores for this window (once built).
    core::settings::WindowLayout CaptureLayout() const;
    // Chart zooms and splits of a stored layout.
    void RestoreViewState(const core::settings::WindowLayout& layout);
    static double SplitOf(double first, double second);

    void ChangeTimeframe(const core::market::Timeframe& timeframe);

    // Gamma levels: the main chart's controller (each side pane has its own) follows the visible
    // "gamma_levels" settings, symbol and timeframe (made on first use); the regime badge at the
    // right end of the symbol row is fed by the main window's watcher.
    void ConfigureGamma();
    gamma::GammaController* Gamma() const noexcept { return gamma_.get(); }
    gamma::GammaRegimeBadge* RegimeBadge() const noexcept { return regimeBadge_; }
    gamma::GammaRegimeWatcher* RegimeWatcher() const noexcept { return regimeWatcher_.get(); }
    // Days of history of the main chart (1 … 3650, else the timeframe's default); restarts the feed.
    void SetHistoryDays(int days);
    void RestartFeed();
    void UpdateTitle();

    // Data source.
    feeds::ChartSource CurrentSource() const noexcept;
    // The market-data provider's kind when the window can take it, else simulated.
    feeds::ChartSource DesiredSource() const;
    // Stops every driver and starts the one of the source; nothing when it is already current or
    // the window has no driver for it. Trading panels that follow the source and whose session it
    // would end holding a position or working orders are asked about first (SwitchTo); kept, they
    // stay with their destination and the charts take the source.
    void SwitchSource(feeds::ChartSource source);
    feeds::IbkrFeedDriver* IbkrFeed() const noexcept { return ibkrFeed_.get(); }
    feeds::RithmicFeedDriver* RithmicFeed() const noexcept { return rithmicFeed_.get(); }
    const core::history::TickLatency& Latency() const noexcept { return latency_; }
    // The feed status text (the drivers' texts, the simulated source's, the cached history's).
    QString FeedStatus() const;
    // The source's broker is connected with its market data (Interactive Brokers: with its link to
    // the broker up).
    bool BrokerConnected() const;
    // The charts show the bar-history cache's bars because the broker gave no data; the next change
    // of the connection that brings it back restarts the feed.
    bool ShowingCachedHistory() const noexcept { return showingCachedHistory_; }

    // The connection status bar at the foot (with an Interactive Brokers connection, else null);
    // the window timer feeds it the tick latency and the discarded ticks.
    connections::IbkrStatusBar* StatusBar() const noexcept { return statusBar_; }
    // The 0.5 s refresh: the banner over the main chart while the broker feed's latency is high and
    // no panel holds a position, and the status bar's latency and discarded ticks.
    void RefreshStatusBar();
    QLabel* LatencyBanner() const noexcept { return latencyBadge_; }
    // Why the broker feeds' recorded ticks cannot be written now; empty while they can. Shown on
    // the status bar while it lasts; its start and its end are kept in the alert log.
    const std::string& RecordingProblem() const noexcept { return recordingProblem_; }
    // The main chart shows the macro calendar's events kept by the preferences' impact and country
    // filters (not the calendar list's past-events filter); side panes show none.
    void UpdateChartMacroEvents();
    // The connections dialog from the factory, as a dialog of this window.
    void OpenConnections();

    // Run by the 0.5 s alert timer on the main engine's newest snapshot: each confirmed
    // candle-range setup whose entry is the snapshot's newest candle, once in the window's life,
    // while the visible "crt" entry alerts on entry: its sound ("crt_entry"), a notice, a line of
    // the alert log and, when indicator alerts are pushed, a push.
    void CheckCrtEntryAlerts(const core::chart::ChartSnapshot& snapshot);

    // Covers every chart with the text; with `waitForHistory` until a newer history load.
    void CoverCharts(const QString& text, bool waitForHistory);
    void ReleaseCharts();
    // Every cover becomes a banner over the chart.
    void SoftenCharts();

    // "Recargar velas" of a chart: on simulated data, or with the broker source connected, that
    // chart's timeframe leaves the bar-history cache and its history is made or asked for again
    // under its own cover, the other charts untouched; in a replay, with the broker away, or when
    // the driver cannot take it, the whole window reloads: the symbol leaves the cache and the
    // feed restarts. "Refrescar velas visibles" restarts the feed without touching the cache (not
    // on simulated data).
    void ReloadCandles();
    void ReloadPanelCandles(chart::FootprintChartControl* chart);
    void RefreshCandles();

    // Menus and the dialogs they open.
    QWidget* MenuRow() const noexcept { return menuRow_; }
    // The row of the symbol box and the ticker box, and the main chart's drawing toolbar.
    QWidget* SymbolRow() const noexcept { return symbolRow_; }
    chart::DrawingToolbar* MainDrawingToolbar() const noexcept { return mainTools_; }
    // The preferences dialog over the window; a result is saved and applied.
    void OpenPreferences();
    // Makes the record the window's, writes it (a failure is shown and the rest still runs) and
    // applies it to the window's charts and engines.
    void SavePreferences(core::settings::Preferences preferences);
    // Bytes of "history.sqlite" and "ticks.sqlite" in the data folder (0 for a missing file).
    std::pair<std::int64_t, std::int64_t> CacheSizes() const;
    // Empties the bar-history cache and says so for 12 s; a failure is shown instead.
    void ClearHistoryCache();
    void OpenHotkeys();
    void OpenAbout();
    QString NoticeText() const;
    // The timer that clears the notice (tests); none before the first notice.
    QTimer* NoticeTimer() const noexcept { return noticeTimer_; }

    // --- Window chrome: view menu, catalogue, styles, shortcuts, maximising, placement ---
    // The view menu's entries, rebuilt from the current state (also at every opening).
    void RebuildViewMenu();
    QMenu* ViewMenu() const noexcept { return viewMenu_; }
    // The indicator catalogue over the window; every add is applied to the main chart and saved.
    void OpenCatalog();
    int ChartStyle() const noexcept { return chartStyle_; }
    bool FootprintMode() const noexcept { return footprintMode_; }
    void SetChartStyle(int style);
    void SetFootprintMode(bool on);
    void ToggleFullScreen();
    // A key no control handled: text boxes never trigger anything; then the fixed shortcuts,
    // then the user's hotkeys.
    void OnKeyDown(QKeyEvent* event);
    bool HandleFixedShortcut(const QKeyEvent& event);
    bool RunHotkey(const std::string& actionId);
    // 0 the main chart, 1 the top side pane, 2 the bottom one.
    void MaximizePanel(int panel);
    void RestorePanels();
    bool IsPanelMaximized() const noexcept { return maximized_.has_value(); }
    // The main chart keeps a usable width: when the chart area narrows, the side panes narrow to
    // their least width, then hide until there is room again. Run whenever the area or the main
    // column's fixed parts (drawing toolbar, trading panel) change.
    static constexpr int MainChartMinWidth = 460;
    static constexpr int SidePaneMinWidth = 260;
    // The side panes' width: at least SidePaneMinWidth and what each needs to show its header,
    // legend and tools whole.
    int SideNeed() const;
    void FitChartArea();
    bool SidePanesHiddenForRoom() const noexcept { return sidesHiddenForRoom_; }
    QWidget* SideColumn() const noexcept;
    // The main trading panel's scroll host beside the main chart.
    QWidget* MainTradingHost() const noexcept { return mainPanelHost_; }
    // Moves a window that lies off every screen onto the primary one (run when it has opened).
    void KeepOnScreen();
    // The settings dialog of one instance of the main chart: edits are previewed without saving;
    // accepting saves the list, anything else restores it. A side pane has its own.
    void OpenSettings(const std::string& id);
    // Indicator legends: the main chart's, then each side pane's.
    std::vector<chart::IndicatorLegend*> AllLegends() const;
    // Timeframe chips: the main row and each side pane's, from the stored favourites.
    chart::TimeframeChips* MainChips() const noexcept { return mainChips_; }
    void RefreshTimeframeChips();
    // The gear of each chart, main chart first; each shows the values of the preferences.
    std::vector<chart::PanelSettingsButton*> AllPanelSettings() const;
    void RefreshPanelSettings();
    // The inset of the next shorter timeframe: shown while the preference is on and the window's
    // timeframe has a shorter one; its engine then gets the live ticks and the recorded candles
    // of its last 6 candle lengths.
    void ApplyLowerTimeframeWindow();
    chart::LowerTimeframeWindow* LowerTimeframe() const noexcept { return lowerTimeframe_; }
    // An empty stored favourite list becomes the default list of the timeframe shown (in memory).
    void FreezeQuickTimeframes(const core::market::Timeframe& current);
    void FreezeSideQuickTimeframes(int pane, const core::market::Timeframe& current);
    // A side pane's chip: pins the pane (reloading it when the timeframe changes).
    void ChooseSideTimeframe(int pane, const core::market::Timeframe& chosen);
    // A side pane's "Auto" button.
    void SetSideAutoFollow(int pane, bool on);

    // Close flow.
    void SetMainWindowHooks(MainWindowHooks hooks);
    bool HasMainWindowHooks() const noexcept { return static_cast<bool>(hooks_.OtherWindows); }
    // Open positions and working orders that closing would leave: every trading panel's session's
    // position and own orders (each once), naming the brokers where they stay alive; none without
    // a main trading panel or without either.
    std::optional<QString> CloseWarning() const;
    // Each open position of the window's sessions, named with its side, size, contract and result.
    std::vector<std::string> OpenPositions() const;
    // Whether some trading panel of the window trades a real (not paper, not simulated) account.
    bool DangerFlag() const;
    void ConfirmExitAsync(const QString& message, std::vector<ChartWindow*> others);
    void ConfirmCloseAsync(const QString& title, const QString& text, const QString& actionText,
                           std::vector<ChartWindow*> others);
    // What a confirmed exit dialog does with the choice (never Cancel): tell the shell, then close
    // the other windows and this one.
    void ExitWith(trading::ExitChoice choice, const std::vector<ChartWindow*>& others);
    // Closes without asking (shut-down of the whole program).
    void CloseConfirmed();
    // The whole application is being ended (the desktop session ends): a close no longer asks.
    void SetApplicationClosing() noexcept { applicationClosing_ = true; }
    bool IsCloseConfirmed() const noexcept { return closeConfirmed_; }

    // A notice over the charts for that many seconds; a newer notice is never cleared by it.
    void ShowNotice(const QString& text, int seconds = 12);
    // What the user holds at a real (not simulated) broker; empty without a trading panel.
    QString RealExposureText() const;

    // The left panel (the main window with the IB connection service only, else null): at the
    // left of the content with its resize strip (width 300 … 1000) and its show/hide tab.
    static constexpr int LeftPanelMinWidth = 300;
    static constexpr int LeftPanelMaxWidth = 1000;
    panel::LeftPanel* LeftPanel() const noexcept { return leftPanel_; }
    panel::LeftPanelHandle* LeftPanelHandle() const noexcept { return leftHandle_; }
    panel::LeftPanelTab* LeftPanelTab() const noexcept { return leftTab_; }
    void SetLeftPanelVisible(bool visible);
    void ToggleLeftPanel();
    // The strip dragged to that x of the window's content.
    void DragLeftPanelEdge(int contentX);
    // The button beside the menu that hides every amount of the program.
    HideAmountsButton* HideAmounts() const noexcept { return hideAmounts_; }
    // The left panel's figures, the main trading panel's result and every control redrawn.
    void RefreshAmounts();

    // Trading (with an Interactive Brokers connection): the main chart's trading panel, shown
    // and hidden by ToggleTradingPanel; fills, rejections and sounds of the window's panels.
    trading::TradingPanel* MainTradingPanel() const noexcept { return mainPanel_; }
    std::vector<trading::TradingPanel*> AllTradingPanels() const;
    void ToggleTradingPanel();
    // A trading action id or "toggle_trading_panel" on the main panel; false without one.
    bool RunTradingHotkey(const std::string& actionId);
    // A refused order of `panel` (the main panel when none): the notice, the alert log and the
    // push of that panel's session.
    void ShowRejection(const QString& message, const trading::TradingPanel* panel = nullptr);
    void RecordTradeFill(trading::TradingPanel* panel, const core::brokers::ExecutionReport& report);
    void AnnounceTradingEvents(trading::TradingPanel* panel);
    void ForgetPositionTheBrokerDoesNotHave(trading::TradingPanel* panel);
    // Another instrument in the window's charts, feeds and trading panels. A session it would end
    // that holds a position or working orders is asked about first (SwitchTo).
    void ChangeInstrument(const std::string& symbol);
    // Asked about first like an instrument change.
    void ToggleCrossTrading();
    // Every legend's cross-trading chip: the instrument's label ("ES → MES"; none when it trades as
    // itself), marked while cross trading is on.
    void RefreshCrossTradingButtons();

    // --- Automatic strategies (ChartWindowStrategies.cpp) ---
    // The strategies of the main chart (0) and of each side pane with a trading panel (1, 2, in
    // pane order); null for a chart that has none.
    autostrategies::ChartStrategies* Strategies(int chart) const;
    // Where a chart's strategies are kept: "strategies_" + key + ".json" in the folder of the
    // window's indicators file, else in the per-user data folder; the key is the window's, and
    // "_side" + pane number for a side pane.
    std::filesystem::path StrategiesPath(int chart) const;
    // The key of the window's strategies files, recorded in its layout.
    const std::string& StrategiesKey() const noexcept { return strategiesKey_; }
    // A strategy's message: a notice for 12 s and a line of the alert log.
    void ReportStrategy(const std::string& text);
    // The settings of a chart's Strong OB indicator (0 the main chart, 1 and 2 the side panes), or
    // the defaults when it has none.
    core::indicators::StrongObSettings StrongObSettingsOf(int chart) const;
    // Gives the chart's Strong OB indicator these settings (saved); false when it has none.
    bool ApplyStrongObToChart(int chart, const core::indicators::StrongObSettings& settings);
    // The clock of the window's strategies: the replay's position while a replay drives the
    // window, else the system clock; SetReplayClock(nullptr) returns to the system clock.
    std::chrono::system_clock::time_point ReplayAwareNow() const;
    bool IsReplayDriven() const noexcept { return static_cast<bool>(replayClock_); }
    void SetReplayClock(std::function<std::chrono::system_clock::time_point()> clock);

    // Replay (ChartWindowReplay.cpp). StartReplay makes this a replay window for the rest of its
    // life: the simulated feed stops, a replay driver plays the tape into the chart group (paused
    // at `from`), the strategies' clock becomes the replay's position, the replay bar is docked under the menu row, every trading panel trades a fresh
    // simulated replay account on the replay clock and gets the played ticks as quotes, and the
    // instrument and source can no longer change. Once per window; UI thread.
    using ReplayTime = std::chrono::sys_time<std::chrono::milliseconds>;
    void StartReplay(core::replay::TickTape tape, ReplayTime from, ReplayTime to);
    bool IsReplay() const noexcept { return static_cast<bool>(replay_); }
    feeds::ReplayFeedDriver* ReplayDriver() const noexcept { return replay_.get(); }
    replay::ReplayBar* ReplayControls() const noexcept { return replayBar_; }
    // The replay bar's stop: resets every strategy list in order (main chart first), then goes
    // back to the first start with fresh replay accounts; nothing without a replay. Runs on the
    // UI executor; a failure ends it there and is logged.
    void RewindReplay();
    // Every trading panel opens a new simulated account whose clock is the replay's position.
    void UseReplayAccount();
    // The hedge of the main window (made when it has a data folder for its files); none elsewhere.
    // The left panel shows it in its "Estrategias" tab; the 0.5 s timer ticks it.
    core::strategies::HedgeStrategyManager* HedgeManager() const noexcept { return hedge_.get(); }
    // Header: the symbol box of the favourites and the ticker box.
    // The favourites' symbols in order, with `current` appended when missing.
    std::vector<std::string> SymbolChoices(const std::string& current);
    void RefreshSymbolChoices();
    // A symbol of the instrument table into the symbol box and selected (the instrument changes);
    // an unknown symbol does nothing.
    void ShowSymbol(const std::string& symbol);
    // The favourites dialog, modal over the window; nothing without a quotes service.
    void OpenFavorites();
    core::quotes::FavoritesStore& Favorites();
    QComboBox* SymbolBox() const noexcept { return symbolBox_; }
    TickerBox* Ticker() const noexcept { return tickerBox_; }

Q_SIGNALS:
    void NewWindowRequested(const QString& symbol);
    void GreeksWindowRequested();
    void OptionChainWindowRequested();
    void DiaryWindowRequested();
    void GammaComparisonWindowRequested();
    void Closed();
    // After a close: the window's feeds are stopped and the recorders of its bindings have ended.
    void Ended();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildEngines(const std::optional<core::settings::WindowLayout>& layout);
    void BuildLayout();
    void LoadIndicators();
    void RefreshHistorySelector();
    void OnHistorySelected(int index);
    void BuildBrokerFeeds();
    void BuildRithmicFeed();
    void BuildStatusBar(QVBoxLayout* root);
    void ShowFeedStatus(const QString& text);
    void ShowRecordingProblem(const std::string& symbol, const std::string& problem);
    void ShowSimulatedStatus();
    void RestartFeedCore();
    void WireCandleReloads();
    // The symbol's bars (or one timeframe's) out of the bar-history cache; the notice text of a
    // failure.
    std::optional<QString> ForgetCachedCandles(const std::optional<std::string_view>& timeframeCode);
    // A broker source's cached bars after the current work of the UI thread (only the newest one
    // scheduled acts): under the loading banner while the broker loads or the start-up connection
    // is under way, else with the offline text and a return to live data when the broker is back.
    void ScheduleOfflineFallback();
    void ShowCachedHistoryWhileLoading();
    void ShowCachedHistory();
    // Follows both connections (their changes posted to the UI thread) until the window closes.
    void WatchConnectionToRestoreLiveData();
    void OnConnectionChanged();
    // The start-up cover: "Generando datos simulados…" on the simulated source; "Cargando datos…"
    // on a broker source whose connection is under way or about to be made by auto-connect, lifted
    // early when that connection fails.
    void CoverAtStartup(const std::vector<std::int64_t>& historyLoadsBeforeFeed);
    // A cover of every chart that waits for a history load newer than the given counts (main chart
    // first, then the side panes); the history loads posted to the charts so far.
    void CoverCharts(const QString& text, bool waitForHistory, const std::vector<std::int64_t>& historyLoads);
    std::vector<std::int64_t> HistoryLoads() const;
    void ReleaseStartupCoverIfConnectionFailed();
    bool SourceConnectionUnderWay() const;
    bool AutoConnectPending(feeds::ChartSource source) const;
    void AdvanceLoadingShields(int stage);
    // Hands the journal's trades of the window's instrument to every chart, now and (posted to the
    // UI thread) whenever the journal changes.
    void FollowJournal();
    void ShowJournalTrades();
    // Follows the macro calendar's changes and starts its downloads.
    void FollowMacroCalendar();
    void StartAlertTimer();
    void OnClosed();
    // The brokers where a panel's own orders stay alive ("IBKR", "Rithmic"); none when simulated.
    std::vector<std::string> BrokersOf(const trading::TradingPanel& panel) const;
    // Whether a change would end that panel's session.
    using SessionEnds = std::function<bool(const trading::TradingPanel&)>;
    // A change that makes the panels trade `next` ("MES", "MES en IBKR") and ends the sessions
    // `ends` picks: those holding a position or working orders are named in a question.
    // Confirmed, the simulated ones are closed at market (their fills journaled) and `proceed`
    // runs; cancelled, or a close that fails, `keep` runs. Nothing to ask: `proceed` at once.
    void SwitchTo(const std::string& next, SessionEnds ends, std::function<void()> proceed, std::function<void()> keep);
    // A switch of the instrument or of cross trading that makes the panels trade `traded`.
    void SwitchTo(const core::market::Instrument& traded, std::function<void()> proceed, std::function<void()> keep);
    // The panels whose sessions `ends` picks while they hold something.
    std::vector<trading::TradingPanel*> PanelsHolding(const SessionEnds& ends) const;
    // The source switch once asked about (SwitchSource).
    void ApplySource(feeds::ChartSource source);
    // The destination box of a panel: asked about like a switch when it ends the session.
    void GuardDestination(trading::TradingPanel* panel, int index, std::function<void()> proceed,
                          std::function<void()> keep);
    void CloseSimulatedThen(std::vector<QPointer<trading::TradingPanel>> panels, std::function<void()> proceed,
                            std::function<void()> keep);
    void ApplyInstrument(const core::market::Instrument& next);
    void ApplyCrossTradingFlip();

    QWidget* BuildMenu();
    QWidget* BuildHideAmountsButton();
    // The left panel's own tabs (strategies, copy groups, watchlist), kept hidden by the window
    // until BuildLeftPanel puts them in the panel (which builds them when they are not yet).
    void BuildLeftPanelTabs();
    void BuildLeftPanel();
    bool HasLeftPanel() const;
    // Steps of the construction: the layout with the window's size, place and indicators; the
    // data start.
    void LayOut();
    void StartData();
    void DetachLeftPanel();
    void BuildTrading();
    // A trading panel for each side pane (kept hidden).
    void BuildSideTrading();
    trading::TradingPanel* MakeTradingPanel(std::shared_ptr<core::chart::ChartEngine> engine);
    void BindTradingPanel(trading::TradingPanel* panel);
    void RebindTradingPanels();
    void ApplyTradingPreferences();
    void BuildSidePanes(const std::optional<core::settings::WindowLayout>& layout);
    void WireSideTimeframeChips(int pane);
    void WireTimeframeChips();
    void ShowChips(chart::TimeframeChips* row, const std::string& stored, const core::market::Timeframe& current);
    // A side pane's new timeframe: its default days, in the group too, and the feed restarts.
    void ReloadSidePane(int pane);
    // The chart settings every chart of the window shares (main chart and side panes).
    void ConfigureChart(chart::FootprintChartControl* chart, const std::shared_ptr<core::chart::ChartEngine>& engine,
                        double numbersMinZoom);
    void BuildLegends();
    // Each chart's crosshair is drawn in the window's other charts.
    void LinkCrosshairs();
    // An indicator of a chart (0 the main one, 1 and 2 the side panes) whose computation failed:
    // logged through the repeated-error throttle and named in a notice.
    void FollowIndicatorFailures();
    void ReportIndicatorFailure(int chart, const std::string& id, const std::exception_ptr& error);
    std::vector<boost::signals2::scoped_connection> indicatorFailures_;
    // An instance of the key just added from a menu to a chart (0 the main one, 1 and 2 the side
    // panes): once the chart has computed it, a notice says why when it draws nothing.
    void WatchAddedIndicator(int chart, std::string_view key);
    void CheckAddedIndicators();
    struct AddedIndicator {
        int Chart = 0;
        std::string Id;
        std::size_t Overlay = 0;   // its place among the chart's overlays
        std::size_t Overlays = 0;  // how many the chart computes with it
        std::chrono::steady_clock::time_point Until;
    };
    std::vector<AddedIndicator> addedIndicators_;
    void BuildLowerTimeframeWindow();
    void WirePanelSettings();
    // Makes the list the main chart's through ApplyIndicators, saving; a failed save is shown as
    // a notice.
    void ApplyFromLegend(core::indicators::ActiveIndicators set);
    void UpdateSideCaptions();
    void BuildStrategies();
    // The labelled symbol box and the ticker box.
    QWidget* BuildSymbolHeader();
    void FillSymbolBox(const std::vector<std::string>& symbols, const std::string& selected);

    Inputs inputs_;
    std::unique_ptr<core::settings::HotkeyStore> ownHotkeys_;
    std::unique_ptr<core::alerts::AlertLog> ownAlerts_;
    std::unique_ptr<core::settings::PreferencesStore> preferencesStore_;
    core::settings::Preferences preferences_;
    core::market::Instrument instrument_;
    core::market::Timeframe timeframe_;
    int historyDays_ = 0;
    core::indicators::ActiveIndicators indicators_;
    std::optional<core::indicators::BarTimerSettings> barTimerSettings_;

    std::shared_ptr<core::chart::ChartEngine> mainEngine_;
    std::vector<chart::SidePane*> sidePanes_;
    std::unique_ptr<core::chart::ChartGroup> group_;
    std::unique_ptr<feeds::SimulatedFeedDriver> simulated_;
    core::history::TickLatency latency_;
    // Shared by both broker drivers, so that writes of one end a spell of failures of the other.
    std::shared_ptr<feeds::RecordingWatch> recording_;
    std::string recordingProblem_;
    std::unique_ptr<feeds::LatencyTrackingInput> ibkrInput_;
    std::unique_ptr<feeds::IbkrFeedDriver> ibkrFeed_;
    std::unique_ptr<feeds::LatencyTrackingInput> rithmicInput_;
    std::unique_ptr<feeds::RithmicFeedDriver> rithmicFeed_;
    feeds::ChartSource source_ = feeds::ChartSource::Simulated;
    // While a source switch is asked about: the source asked for last.
    std::optional<feeds::ChartSource> askedSource_;
    int offlineFallbackGeneration_ = 0;
    bool showingCachedHistory_ = false;
    bool startupCover_ = false;
    struct ConnectionWatch;
    std::shared_ptr<ConnectionWatch> connectionWatch_;
    boost::signals2::scoped_connection ibkrWatch_;
    boost::signals2::scoped_connection rithmicWatch_;

    chart::FootprintChartControl* mainChart_ = nullptr;
    chart::LoadingShield* mainShield_ = nullptr;
    FittedText* notice_ = nullptr;  // in the symbol row, of the row's height whatever its text
    QTimer* noticeTimer_ = nullptr;
    QComboBox* symbolBox_ = nullptr;
    bool fillingSymbols_ = false;
    TickerBox* tickerBox_ = nullptr;
    std::unique_ptr<core::quotes::FavoritesStore> ownFavorites_;
    QLabel* feedStatus_ = nullptr;
    QLabel* latencyBadge_ = nullptr;
    connections::IbkrStatusBar* statusBar_ = nullptr;
    QComboBox* timeframeSelector_ = nullptr;
    QComboBox* historySelector_ = nullptr;
    QSplitter* columns_ = nullptr;
    QSplitter* sideRows_ = nullptr;
    bool suppressHistorySelection_ = false;

    boost::signals2::scoped_connection journalChanged_;
    panel::MacroCalendarService* macroCalendar_ = nullptr;
    QMetaObject::Connection macroCalendarChanged_;
    std::unique_ptr<core::analysis::CrtSetupTracker> crtTracker_;
    QTimer* alertTimer_ = nullptr;

    std::unique_ptr<gamma::GammaController> gamma_;
    std::unique_ptr<gamma::GammaRegimeWatcher> regimeWatcher_;
    gamma::GammaRegimeBadge* regimeBadge_ = nullptr;

    MainWindowHooks hooks_;
    bool closeConfirmed_ = false;
    bool closedRan_ = false;
    bool applicationClosing_ = false;
    QPoint normalPosition_;

    QWidget* menuRow_ = nullptr;
    QWidget* symbolRow_ = nullptr;
    chart::DrawingToolbar* mainTools_ = nullptr;

    trading::TradingPanel* mainPanel_ = nullptr;
    panel::LeftPanel* leftPanel_ = nullptr;
    std::unique_ptr<panel::LeftPanelInputs> leftTabs_;  // the tabs built before the panel
    std::deque<std::function<void()>> stages_;  // what a window built in steps has still to build
    std::optional<std::pair<QString, int>> pendingNotice_;  // told before the notice line was made
    panel::LeftPanelHandle* leftHandle_ = nullptr;
    panel::LeftPanelTab* leftTab_ = nullptr;
    HideAmountsButton* hideAmounts_ = nullptr;
    QHBoxLayout* chartRow_ = nullptr;
    // The row of the main window's left panel and the chart area; none in other windows.
    QHBoxLayout* contentRow_ = nullptr;
    // One per trading panel: each panel's reports are compared with its own previous state.
    std::map<const trading::TradingPanel*, std::unique_ptr<core::sounds::TradingSoundMonitor>> soundMonitors_;
    // Drawings (ChartWindowDrawings.cpp): each chart's files, and the main chart's line alarms.
public:
    chart::ChartPersistence* Persistence(int chart) const;
    // The half-second check of the main chart's line alarms against the snapshot's newest close.
    void CheckLineAlarms(const core::chart::ChartSnapshot& snapshot);
private:
    void BindDrawings();
    std::vector<chart::ChartPersistence*> persistence_;
    std::unique_ptr<core::drawings::LineAlarmWatch> lineAlarms_;
    // Window chrome.
    struct MaximizedState {
        double ChartsSplit = 0;
        double SideSplit = 0;
        bool LeftPanelVisible = true;
        std::vector<QWidget*> Hidden;
    };
    QMenu* viewMenu_ = nullptr;
    QWidget* mainColumn_ = nullptr;
    std::optional<MaximizedState> maximized_;
    bool sidesHiddenForRoom_ = false;
    // The columns' split the user chose (dragged, restored); the main column may be wider to keep
    // its chart usable, and the side panes come back at it.
    double chosenSplit_ = 2.0 / 3.0;
    bool fittingColumns_ = false;
    // A left panel at its default width narrows (to LeftPanelMinWidth) for the main chart before
    // the chart falls below its usable width; one the user sized keeps its width.
    bool leftPanelWidthChosen_ = false;
    QWidget* mainPanelHost_ = nullptr;
    // The columns' split the user chose.
    double ChartsSplitNow() const { return chosenSplit_; }
    int chartStyle_ = 0;
    bool footprintMode_ = true;
    bool opened_ = false;
    // Placed where a saved workspace had it (a screen since changed may not hold it whole).
    bool placedFromLayout_ = false;
    chart::TimeframeChips* mainChips_ = nullptr;
    chart::IndicatorLegend* mainLegend_ = nullptr;
    chart::PanelSettingsButton* mainPanelSettings_ = nullptr;
    chart::LowerTimeframeWindow* lowerTimeframe_ = nullptr;
    // Automatic strategies: one list per chart that can trade (main chart first).
    std::vector<std::unique_ptr<autostrategies::ChartStrategies>> strategies_;
    std::string strategiesKey_;
    std::function<std::chrono::system_clock::time_point()> replayClock_;
    std::shared_ptr<std::atomic<int>> lowerTimeframeGeneration_ = std::make_shared<std::atomic<int>>(0);
    // Hedge (ChartWindowHedge.cpp).
    void BuildHedge();
    std::shared_ptr<core::strategies::HedgeRoute> hedgeRoute_;
    std::unique_ptr<core::strategies::HedgeStrategyManager> hedge_;
    // Replay. Declared last: the driver stops before the chart group it posts into goes.
    struct ReplayPanels;
    struct ReplayBarClock;
    // The chart's bar timer counts down on the replay's position once a replay runs, else on the
    // simulated market's clock when one is given (Inputs::SimulationClock).
    void MakeBarClock();
    void UseReplayAwareClock(chart::FootprintChartControl* chart);
    // The local time the engines' heads-up displays read: the replay's position once a replay runs,
    // else the bar timer's clock.
    std::function<core::common::LocalDateTime()> ReplayAwareLocalClock();
    std::shared_ptr<ReplayBarClock> barClock_;
    // The panels the driver's thread feeds, published whole; retired ones get no further batch.
    void PublishReplayPanels(bool retire);
    std::shared_ptr<ReplayPanels> replayPanels_;
    replay::ReplayBar* replayBar_ = nullptr;
    std::shared_ptr<feeds::ReplayFeedDriver> replay_;
};

}  // namespace vc::app
