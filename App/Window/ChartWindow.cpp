/*
 * Builds one chart window, feeds it and takes it down again. The constructor makes the engines and
 * queues the remaining construction as stages, which run at once or one per BuildNextStep call;
 * the last one starts the data. After that, choices of timeframe or history days go through
 * RestartFeed, and a timer drives alarms, the status bar and the hedge. Closing passes through
 * closeEvent, which may ask first, and ends in OnClosed, which stops feeds, sessions and engines
 * in that order. The main chart comes first and the side panes after it in the lists saved and
 * restored.
 */
#include "App/Window/ChartWindow.h"
#include "App/Widgets/FittedText.h"
#include "App/Widgets/OnScreen.h"

#include "App/Panel/LeftPanel.h"
#include "App/Panel/PanelTabs.h"
#include "App/Trading/TradingPanel.h"
#include "App/Utf8.h"
#include "Core/Common/BackgroundFileWriter.h"
#include "Core/Strategies/HedgeStrategyManager.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QCloseEvent>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "App/Alerts/NtfyClient.h"
#include "App/Alerts/SoundPlayer.h"
#include "App/AppIcon.h"
#include "App/Chart/DrawingToolbar.h"
#include "Core/Drawings/LineAlarmWatch.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/LowerTimeframeWindow.h"
#include "App/Settings/KeyGestureText.h"
#include "App/Chart/PanelSettingsButton.h"
#include "App/Chart/SidePane.h"
#include "App/Chart/TimeframeChips.h"
#include "App/AutoStrategies/ChartStrategies.h"
#include "App/Window/CloseSteps.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Feeds/IbkrFeedDriver.h"
#include "App/Feeds/LatencyTrackingInput.h"
#include "App/Connections/RithmicConnection.h"
#include "App/Feeds/RithmicFeedDriver.h"
#include "App/Feeds/ReplayFeedDriver.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "App/Gamma/GammaController.h"
#include "App/Gamma/GammaRegimeBadge.h"
#include "App/Gamma/GammaRegimeWatcher.h"
#include "App/Dialogs/HistoryDaysDialog.h"
#include "App/Trading/ExitChoice.h"
#include "App/Trading/ExitDialog.h"
#include "App/Trading/UiExecutor.h"
#include "Core/Brokers/CloseGuard.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Copy/GroupTradingSession.h"
#include "Core/Panel/PanelTexts.h"
#include "Core/Panel/TradingDestinations.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Analysis/CrtSetupTracker.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/ChartGroup.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"
#include "Core/Diagnostics/RenderStats.h"
#include "Core/Indicators/Classic/TradesOnChartIndicator.h"
#include "Core/Indicators/Gamma/GammaLevelsIndicator.h"
#include "Core/Indicators/Structure/CrtIndicator.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Market/HistoryDaysChoices.h"
#include "Core/Market/Instruments.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Market/SideTimeframes.h"
#include "Core/Market/Timeframes.h"
#include "Core/Settings/HotkeyStore.h"
#include "Core/Settings/PreferencesStore.h"
#include "Storage/HistoryCache.h"
#include "Core/Sounds/SoundEvents.h"

namespace vc::app {

using core::chart::ChartEngine;
using core::market::HistoryDaysChoices;
using core::market::Timeframes;
using core::settings::WindowLayout;

namespace {

constexpr std::string_view CrtKey = core::indicators::CrtIndicator::IndicatorKey;
constexpr std::string_view BarTimerKey = "bar_timer";
constexpr std::string_view TradesKey = core::indicators::TradesOnChartIndicator::IndicatorKey;
constexpr std::string_view GammaKey = core::indicators::GammaLevelsIndicator::IndicatorKey;

// The settings record of the set's first entry of the key when it is of type T (and visible, when
// asked); none otherwise.
template <class T>
std::optional<T> SettingsOf(const core::indicators::ActiveIndicators& set, std::string_view key, bool visibleOnly) {
    // The first entry with the key decides alone: if it is hidden and only visible ones are
    // wanted, or holds another settings type, a later entry with the same key is not tried.
    for (const auto& item : set.Items()) {
        if (item.Key != key) continue;
        if (visibleOnly && !item.Visible) return std::nullopt;
        if (const T* settings = item.Settings.template TryAs<T>()) return *settings;
        return std::nullopt;
    }
    return std::nullopt;
}

// A chart with its drawing toolbar on the left and its loading shield over it in one cell.
QWidget* Layered(chart::FootprintChartControl* chart, chart::LoadingShield* shield, QLabel* badge,
                 chart::DrawingToolbar*& tools) {
    // The shield and the badge share the chart's grid cell and are added after it, so they stack
    // above it. The cell is returned without a parent; the layout it is added to gives it one. The
    // toolbar made here goes back through the tools reference.
    auto* cell = new QWidget();
    auto* grid = new QGridLayout(cell);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    tools = new chart::DrawingToolbar();
    tools->Bind(chart);
    grid->addWidget(tools, 0, 0);
    grid->addWidget(chart, 0, 1);
    grid->setColumnStretch(1, 1);
    shield->setParent(cell);
    grid->addWidget(shield, 0, 1);
    if (badge) grid->addWidget(badge, 0, 1, Qt::AlignHCenter | Qt::AlignTop);
    return cell;
}

}  // namespace

// Only what needs no widgets is made here; the widgets come with the stages. With BuiltInSteps
// set, the caller has to call BuildNextStep until it returns false, and until the first stage has
// run members such as mainChart_ and notice_ are not yet there.
ChartWindow::ChartWindow(Inputs inputs) : QWidget(nullptr), inputs_(std::move(inputs)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Before the children: set later, the sheet would restyle every one of them again.
    setStyleSheet(QStringLiteral("ChartWindow { background: #14171c; }"));
    const std::optional<WindowLayout>& layout = inputs_.Layout;

    crtTracker_ = std::make_unique<core::analysis::CrtSetupTracker>();
    // Without a shared alert log the window makes its own, so the later code can use
    // inputs_.Alerts without a null check. The raw pointer stays valid because ownAlerts_ belongs
    // to the window.
    if (!inputs_.Alerts) {
        ownAlerts_ = std::make_unique<core::alerts::AlertLog>();
        inputs_.Alerts = ownAlerts_.get();
    }
    timeframe_ = Timeframes::Default;
    // A saved code that the table does not know leaves the default timeframe. This comes before
    // the history days, whose effective value depends on the timeframe.
    if (layout)
        if (const auto* tf = Timeframes::Find(layout->TimeframeCode)) timeframe_ = *tf;
    historyDays_ = HistoryDaysChoices::Effective(timeframe_, layout ? layout->HistoryDays : 0);

    // The same fallback as for the alerts: the charts' key lookup uses this pointer unchecked.
    if (!inputs_.Hotkeys) {
        ownHotkeys_ = std::make_unique<core::settings::HotkeyStore>(std::nullopt);
        inputs_.Hotkeys = ownHotkeys_.get();
    }
    // Loaded before BuildEngines, which reads the repaint interval, and before the charts are
    // configured from the other preferences.
    if (inputs_.PreferencesFile) {
        preferencesStore_ = std::make_unique<core::settings::PreferencesStore>(*inputs_.PreferencesFile);
        preferences_ = preferencesStore_->Load();
    }

    LoadIndicators();
    instrument_ = core::market::Instruments::Get(inputs_.Symbol);
    // An explicit key wins, then "main" for the main window, then one made from the symbol: a
    // second window on ES gets "window_ES". CaptureLayout saves the result, so a restored window
    // can be given the same key.
    strategiesKey_ = !inputs_.StrategiesKey.empty() ? inputs_.StrategiesKey
                     : inputs_.IsMain                ? std::string("main")
                                                     : "window_" + instrument_.Symbol;
    BuildEngines(layout);

    // The rest in steps; each holds the UI thread for a share of the whole.
    stages_.push_back([this] { LayOut(); });
    stages_.push_back([this] {
        FollowJournal();
        FollowIndicatorFailures();
        BuildTrading();
    });
    stages_.push_back([this] { BuildSideTrading(); });
    stages_.push_back([this] {
        BuildStrategies();
        BindDrawings();
        WireCandleReloads();
        BuildHedge();
    });
    stages_.push_back([this] { BuildLeftPanelTabs(); });
    stages_.push_back([this] {
        // In one step: the left panel lists the calendar's first answer, which comes after.
        FollowMacroCalendar();
        BuildLeftPanel();
    });
    stages_.push_back([this] { StartData(); });
    // In steps, the stages wait for the caller; otherwise all of them run before the constructor
    // returns.
    if (inputs_.BuiltInSteps) simulated_->Prepare(timeframe_);  // made meanwhile, off this thread
    else CompleteStages();
}

void ChartWindow::LayOut() {
    const std::optional<WindowLayout>& layout = inputs_.Layout;
    BuildLayout();

    if (const auto icon = AppIcon::Load()) setWindowIcon(*icon);
    // Once the cover goes, the main chart takes the keyboard, so its hotkeys work without a click
    // first.
    connect(mainShield_, &chart::LoadingShield::Hidden, this, [this] { mainChart_->setFocus(Qt::OtherFocusReason); });

    // Size and place: its own rules, those of the workspace (the dialogs' placement leaves it alone).
    OnScreen::PlacesItself(this);
    // Sized before it is placed, because the centring below reads width() and height().
    resize(layout ? static_cast<int>(layout->Width) : DefaultWidth, layout ? static_cast<int>(layout->Height) : DefaultHeight);
    // A saved X under -29999 counts as no position, the same bound that moveEvent applies before
    // it records one.
    if (layout && layout->X >= -29999) {
        move(layout->X, layout->Y);
        placedFromLayout_ = true;
    }
    else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centred in whole pixels: a window as large as the area lies on it (its centre() would
        // put it at -1,-1).
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    // Recorded before the window is maximised, so that CaptureLayout has a normal position to save
    // even if the window is never restored.
    normalPosition_ = pos();
    if (layout && layout->IsMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    UpdateTitle();
    if (layout) RestoreViewState(*layout);

    // Not saved: the set was just read. It is applied only now because it reaches into the chart
    // and the legend that BuildLayout made.
    ApplyIndicators(indicators_, false);
    if (const auto stats = inputs_.RenderStats) mainChart_->SetRenderTimes([stats](double ms) { stats->Append(ms); });
    if (pendingNotice_) {
        // The exchange empties the pending notice before it is shown, so it appears once.
        const auto [text, seconds] = *std::exchange(pendingNotice_, std::nullopt);
        ShowNotice(text, seconds);
    }
}

void ChartWindow::StartData() {
    // The simulated source, then the one the connection profiles ask for.
    simulated_->Start(timeframe_);
    ShowSimulatedStatus();
    // A broker's history may arrive before the start-up cover: the cover waits for one newer than
    // what the charts had before the feed started.
    const std::vector<std::int64_t> historyLoadsBeforeFeed = HistoryLoads();
    SwitchSource(DesiredSource());
    ApplyLowerTimeframeWindow();
    CoverAtStartup(historyLoadsBeforeFeed);
    WatchConnectionToRestoreLiveData();
    ScheduleOfflineFallback();
    StartAlertTimer();

    if (inputs_.IsMain) {
        regimeWatcher_ = std::make_unique<gamma::GammaRegimeWatcher>(
            [badge = regimeBadge_](gamma::GammaRegimeStatus status) { badge->Show(status); });
        regimeWatcher_->Configure(instrument_.Symbol);
    }
}

// Runs one stage and tells whether more remain, so a caller can return to the event loop between
// calls.
bool ChartWindow::BuildNextStep() {
    // A window closed meanwhile builds nothing more: what was never built has nothing to close.
    if (closedRan_) stages_.clear();
    if (stages_.empty()) return false;
    // Moved out and removed before it runs, so the function being executed does not live in the
    // queue if that changes meanwhile.
    const std::function<void()> stage = std::move(stages_.front());
    stages_.pop_front();
    stage();
    return !stages_.empty();
}

void ChartWindow::CompleteStages() {
    while (BuildNextStep()) {
    }
}

void ChartWindow::FollowJournal() {
    if (!inputs_.Journal) return;
    // The refresh is queued to the window's event loop rather than run inside the journal's
    // signal, so the charts are touched on the window's own thread.
    journalChanged_ = inputs_.Journal->Changed.connect(
        [this] { QMetaObject::invokeMethod(this, [this] { ShowJournalTrades(); }, Qt::QueuedConnection); });
    ShowJournalTrades();
}

void ChartWindow::ShowJournalTrades() {
    if (!inputs_.Journal) return;
    const std::vector<core::brokers::ClosedTrade> trades = inputs_.Journal->TradesFor(instrument_.Symbol);
    for (chart::FootprintChartControl* chart : AllCharts()) chart->SetClosedTrades(trades);
}

// Covers a window deleted without a close event; after a normal close the guard in OnClosed makes
// this do nothing.
ChartWindow::~ChartWindow() { OnClosed(); }

// The main engine exists before the side panes are built, and the simulated driver comes after
// them because it is made from *group_, which must be there by then.
void ChartWindow::BuildEngines(const std::optional<WindowLayout>& layout) {
    mainEngine_ = std::make_shared<ChartEngine>(instrument_, timeframe_, preferences_.RepaintIntervalMs, nullptr, nullptr,
                                                ReplayAwareLocalClock());
    BuildSidePanes(layout);
    simulated_ = std::make_unique<feeds::SimulatedFeedDriver>(
        *group_, instrument_, inputs_.SimulationSeed, inputs_.SimulationClock,
        inputs_.SimulationBurstPeriod.value_or(feeds::SimulatedFeedDriver::BurstPeriod), inputs_.SimulatedMarkets);
    BuildBrokerFeeds();
}

// Gives a chart the window's preferences and the saved style, or footprint mode with style 0 when
// there is no layout. The live test captures the engine's shared pointer, so the engine lasts as
// long as the chart keeps the test; simulated data always counts as live, while any other source
// depends on what this engine receives.
void ChartWindow::ConfigureChart(chart::FootprintChartControl* chart, const std::shared_ptr<ChartEngine>& engine,
                                 double numbersMinZoom) {
    const bool footprint = inputs_.Layout ? inputs_.Layout->FootprintMode : true;
    const int style = inputs_.Layout ? static_cast<int>(inputs_.Layout->Style) : 0;
    chart->SetShowContractNumbers(preferences_.ShowContractNumbers);
    chart->SetNumbersMinZoom(numbersMinZoom);
    chart->SetAutoZoomCandles(preferences_.AutoZoomCandles);
    chart->SetIsLive([this, engine] {
        return CurrentSource() == feeds::ChartSource::Simulated || engine->ReceivingLiveData();
    });
    chart->SetTickStore(inputs_.TickStore);
    UseReplayAwareClock(chart);
    chart->Renderer().SetFootprintMode(footprint);
    chart->Renderer().SetChartStyle(style);
    chart->Renderer().SetShowCandlePointOfControl(preferences_.ShowCandlePointOfControl);
}

void ChartWindow::BuildLayout() {
    const bool footprint = inputs_.Layout ? inputs_.Layout->FootprintMode : true;
    const int style = inputs_.Layout ? static_cast<int>(inputs_.Layout->Style) : 0;

    // The containers first, each made inside the one that holds it: a widget added to the parent
    // it keeps is restyled once, not once more for every level its parent later climbs.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The splitter sits directly in the window unless a left panel can come, which takes the main
    // window and an IBKR connection. Then an inner widget with a row layout holds both, and
    // contentRow_ being set is what later tells the two cases apart.
    QWidget* content = this;
    if (inputs_.IsMain && inputs_.Ibkr) {
        // The main window's left panel goes at the left of the chart area (BuildLeftPanel).
        content = new QWidget(this);
        // The panel's width never widens the window past the size it was given: the charts give way.
        content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        contentRow_ = new QHBoxLayout(content);
        contentRow_->setContentsMargins(0, 0, 0, 0);
        contentRow_->setSpacing(0);
    }
    columns_ = new QSplitter(Qt::Horizontal, content);
    auto* mainColumn = new QWidget(columns_);
    sideRows_ = new QSplitter(Qt::Vertical, columns_);

    mainChart_ = new chart::FootprintChartControl();
    ConfigureChart(mainChart_, mainEngine_, preferences_.NumbersMinZoom);
    mainChart_->Attach(mainEngine_);
    mainShield_ = new chart::LoadingShield();
    // The shield hears the candle count and load counter of each snapshot. The counter is what
    // lets a cover that waits for history tell a new load from one already there.
    mainEngine_->Published.connect([shield = mainShield_](const ChartEngine::SnapshotPtr& snapshot) {
        shield->CandlesPublished(snapshot->Candles.Count(), snapshot->HistoryLoads);
    });

    notice_ = new FittedText();
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setStyleSheet(QStringLiteral("color: #f2cc60;"));
    latencyBadge_ = new QLabel();
    latencyBadge_->setStyleSheet(QStringLiteral("background: #d32f2f; border-radius: 6px; padding: 6px 16px; color: white; "
                                                "font-size: 15px; font-weight: 700; margin-top: 14px;"));
    // The badge lies over the chart, so clicks and drags have to pass through it.
    latencyBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    latencyBadge_->hide();

    // Chart toolbar: the timeframe choice (where the timeframe chips will go) and the history days.
    timeframeSelector_ = new QComboBox();
    timeframeSelector_->setObjectName(QStringLiteral("timeframeSelector"));
    timeframeSelector_->setMinimumWidth(80);
    for (const auto* tf : Timeframes::Table) timeframeSelector_->addItem(Q(tf->Label), Q(tf->Code));
    // Chosen before the signal is connected, so the initial value does not count as a change. The
    // items are added in table order, which is why the handler can use the item's index as the
    // table's index.
    timeframeSelector_->setCurrentIndex(timeframeSelector_->findData(Q(timeframe_.Code)));
    connect(timeframeSelector_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(Timeframes::Table.size()))
            ChangeTimeframe(*Timeframes::Table[static_cast<std::size_t>(index)]);
    });
    historySelector_ = new QComboBox();
    historySelector_->setObjectName(QStringLiteral("historySelector"));
    historySelector_->setMinimumWidth(100);
    connect(historySelector_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnHistorySelected(index); });
    RefreshHistorySelector();

    // Chart toolbar, one row whatever the program shows: the choices at the left (a row too narrow
    // for every chip scrolls them), the feed status in the room left, cut rather than widening it.
    auto* toolbar = new QWidget();
    toolbar->setObjectName(QStringLiteral("chartToolbar"));
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(6, 2, 6, 2);
    toolbarLayout->setSpacing(0);
    mainChips_ = new chart::TimeframeChips();
    mainChips_->setObjectName(QStringLiteral("mainChips"));
    toolbarLayout->addWidget(mainChips_);
    toolbarLayout->addSpacing(14);
    // The chips alone give way when the row is short: the other choices keep their width.
    auto* choices = new QWidget();
    choices->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* choicesLayout = new QHBoxLayout(choices);
    choicesLayout->setContentsMargins(0, 0, 0, 0);
    choicesLayout->setSpacing(0);
    choicesLayout->addWidget(timeframeSelector_);
    choicesLayout->addSpacing(14);
    auto* historyLabel = new QLabel(QStringLiteral("Histórico"));
    historyLabel->setObjectName(QStringLiteral("historyCaption"));
    historyLabel->setStyleSheet(QStringLiteral("color: #808080; font-size: 12px;"));
    choicesLayout->addWidget(historyLabel);
    choicesLayout->addSpacing(6);
    choicesLayout->addWidget(historySelector_);
    mainPanelSettings_ = new chart::PanelSettingsButton();
    choicesLayout->addSpacing(6);
    choicesLayout->addWidget(mainPanelSettings_, 0, Qt::AlignVCenter);
    toolbarLayout->addWidget(choices);
    toolbarLayout->addSpacing(14);
    // The feed status asks for no room of the chips' (the status bar takes it when there is one).
    auto* statusRoom = new QWidget();
    statusRoom->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* statusLayout = new QHBoxLayout(statusRoom);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    feedStatus_ = new QLabel();
    feedStatus_->setObjectName(QStringLiteral("feedStatus"));
    feedStatus_->setStyleSheet(QStringLiteral("color: #808080; font-size: 12px;"));
    // An explicit minimum replaces the label's own size hint, so a long status is cut instead of
    // pushing the row wider.
    feedStatus_->setMinimumWidth(1);
    statusLayout->addWidget(feedStatus_);
    toolbarLayout->addWidget(statusRoom, 1);
    regimeBadge_ = new gamma::GammaRegimeBadge();

    mainColumn_ = mainColumn;
    auto* mainLayout = new QVBoxLayout(mainColumn);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(toolbar);
    // The chart, and the trading panel at its right once there is one.
    chartRow_ = new QHBoxLayout();
    chartRow_->setContentsMargins(0, 0, 0, 0);
    chartRow_->setSpacing(0);
    chartRow_->addWidget(Layered(mainChart_, mainShield_, latencyBadge_, mainTools_), 1);
    mainLayout->addLayout(chartRow_, 1);

    sideRows_->setHandleWidth(5);
    for (chart::SidePane* pane : sidePanes_) {
        // Narrow panes give way to the main chart down to this width (then FitChartArea hides them).
        pane->setMinimumWidth(SidePaneMinWidth);
        sideRows_->addWidget(pane);
    }
    sideRows_->setSizes({1000, 1000});

    columns_->setHandleWidth(5);
    columns_->addWidget(mainColumn);
    columns_->addWidget(sideRows_);
    columns_->setStretchFactor(0, 2);
    columns_->setStretchFactor(1, 1);
    // QSplitter scales these to the room there is, so only their ratio matters: 2000 to 1000 gives
    // the main column two thirds.
    columns_->setSizes({2000, 1000});
    // A drag of the splitter is the user's split; the window's own fitting is not.
    connect(columns_, &QSplitter::splitterMoved, this, [this] {
        if (fittingColumns_ || sidesHiddenForRoom_) return;
        const QList<int> sizes = columns_->sizes();
        // A split of 0 or 1 means one side is collapsed and is not remembered. Sizes of 900 and
        // 300 are kept as 0.75.
        if (const double split = SplitOf(sizes.value(0), sizes.value(1)); split > 0 && split < 1) chosenSplit_ = split;
    });

    root->addWidget(BuildMenu());
    symbolRow_ = BuildSymbolHeader();
    root->addWidget(symbolRow_);
    if (contentRow_) {
        contentRow_->addWidget(columns_, 1);
        root->addWidget(content, 1);
    } else {
        root->addWidget(columns_, 1);
    }

    // Chrome: the chart style and footprint mode the window keeps; each chart maximises itself
    // (or, with a chart maximised, restores); Escape restores before any control sees it.
    chartStyle_ = style;
    footprintMode_ = footprint;
    const auto charts = AllCharts();
    // The index passed on follows AllCharts: 0 is the main chart and 1 the first side pane. While
    // a chart is maximised, a request from whichever chart restores them all.
    for (std::size_t i = 0; i < charts.size(); ++i)
        connect(charts[i], &chart::FootprintChartControl::MaximizeRequested, this, [this, i] {
            if (IsPanelMaximized()) RestorePanels();
            else MaximizePanel(static_cast<int>(i));
        });
    // Installed on the application, the filter sees events before the widgets they are meant for,
    // including those of other windows, so what it handles has to be told apart by the window it
    // belongs to.
    qApp->installEventFilter(this);
    // Every chart looks its keys up in the window's hotkeys (the drawing actions it handles itself).
    for (chart::FootprintChartControl* chart : charts)
        chart->SetKeyAction([hotkeys = inputs_.Hotkeys](const QKeyEvent& event) {
            return hotkeys->ActionFor(settings::KeyGestureText::From(event));
        });
    BuildLegends();
    LinkCrosshairs();
    BuildLowerTimeframeWindow();
    latencyBadge_->raise();  // over the legend and the inset
    WirePanelSettings();
    WireTimeframeChips();
    RefreshTimeframeChips();
    BuildStatusBar(root);
}

void ChartWindow::LoadIndicators() {
    using core::indicators::ActiveIndicators;
    // The window's own file comes before the shared default one. The default file is only read:
    // ApplyIndicators writes to the window's own file or to none.
    const auto& file = inputs_.IndicatorsFile ? inputs_.IndicatorsFile : inputs_.DefaultIndicatorsFile;
    indicators_ = file ? ActiveIndicators::LoadOrDefaults(*file) : ActiveIndicators::Defaults();
}

// The single way a new indicator set takes effect: it goes to the engine, the chart, the bar
// timer, the gamma levels and the legend, and then to disk if asked. The window's copy is replaced
// first, because ConfigureGamma reads it.
void ChartWindow::ApplyIndicators(core::indicators::ActiveIndicators set, bool save) {
    indicators_ = std::move(set);
    mainEngine_->SetIndicators(core::chart::ChartIndicators::From(indicators_));
    // Unlike the three lookups that ask for a visible entry, the CRT settings reach the chart even
    // when the indicator is hidden.
    mainChart_->SetCrt(SettingsOf<core::indicators::CrtSettings>(indicators_, CrtKey, false));
    mainChart_->SetTradesOnChart(SettingsOf<core::indicators::TradesOnChartSettings>(indicators_, TradesKey, true));
    barTimerSettings_ =
        SettingsOf<core::indicators::BarTimerSettings>(indicators_, BarTimerKey, true);
    ApplyBarTimer();
    ConfigureGamma();
    if (mainLegend_) {
        mainLegend_->SetActive(indicators_);
        mainLegend_->Rebuild();
    }
    if (save && inputs_.IndicatorsFile) indicators_.Save(*inputs_.IndicatorsFile);
}

void ChartWindow::ConfigureGamma() {
    // Made on first use. ChangeTimeframe calls this again because the levels are configured with
    // the timeframe as well as the symbol.
    if (!gamma_) gamma_ = std::make_unique<gamma::GammaController>(mainChart_);
    gamma_->Configure(SettingsOf<core::gamma::GammaLevelsSettings>(indicators_, GammaKey, true), instrument_.Symbol,
                      timeframe_);
}

void ChartWindow::ApplyBarTimer() {
    // With the lower-timeframe window shown, the inset has its own timer, and the main chart's sits
    // above it while it takes its own corner at its size (when it gives way to the trading labels,
    // the room above it is theirs).
    const bool inset = lowerTimeframe_ && !lowerTimeframe_->isHidden();
    // A copy, because only the main chart's timer is lifted; the inset gets the settings
    // unchanged.
    std::optional<core::indicators::BarTimerSettings> main = barTimerSettings_;
    if (inset && lowerTimeframe_->AtHome() && main)
        main->BottomInset = static_cast<float>(lowerTimeframe_->height() + lowerTimeframe_->BottomOffset() + 6);
    mainChart_->SetBarTimer(main);
    mainChart_->RequestRepaint(BarTimerRepaint);
    if (lowerTimeframe_) {
        // With the inset hidden its timer is removed, and the main chart's stays at its usual
        // place.
        lowerTimeframe_->Chart()->SetBarTimer(inset ? barTimerSettings_ : std::nullopt);
        lowerTimeframe_->Chart()->RequestRepaint(BarTimerRepaint);
    }
}

// Main chart first, then the side panes in order, without the lower timeframe inset. Saved zooms
// and the maximise index rely on this order, and HistoryLoads builds its list the same way, so it
// must not change in one place alone.
std::vector<chart::FootprintChartControl*> ChartWindow::AllCharts() const {
    std::vector<chart::FootprintChartControl*> all{mainChart_};
    for (const chart::SidePane* pane : sidePanes_) all.push_back(pane->Chart());
    return all;
}

// The first part's share to four decimals: 650 and 320 give 0.6701. With no room at all it returns
// 0, which RestoreViewState reads as no saved split.
double ChartWindow::SplitOf(double first, double second) {
    const double sum = first + second;
    if (!(sum > 0)) return 0;
    return core::common::RoundHalfEven(first / sum * 10000) / 10000;
}

// Reads the state from the live widgets, so it needs the window laid out. A maximised, minimised
// or full-screen window, or one with a maximised chart, is described by its state from before, so
// that reopening does not freeze a passing arrangement.
WindowLayout ChartWindow::CaptureLayout() const {
    WindowLayout l;
    l.Symbol = instrument_.Symbol;
    l.TimeframeCode = std::string(timeframe_.Code);
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const QPoint position = normal ? pos() : normalPosition_;
    l.X = position.x();
    l.Y = position.y();
    // Outside the normal state the size comes from Qt's normal geometry while the position comes
    // from normalPosition_, which moveEvent and showEvent keep up to date. Neither dimension is
    // saved below 300.
    const QSize size = normal ? this->size() : normalGeometry().size();
    l.Width = std::max(300, size.width());
    l.Height = std::max(300, size.height());
    l.IsMaximized = windowState() & Qt::WindowMaximized;
    // isHidden reads the panel's own flag, so a window that is not on screen itself does not make
    // its panel count as hidden. With no panel built, the value stays true.
    l.LeftPanelVisible = leftPanel_ ? (maximized_ ? maximized_->LeftPanelVisible : !leftPanel_->isHidden()) : true;
    for (const auto* chart : AllCharts()) l.ChartZooms.push_back(chart->CaptureZoom());
    // The width the user gave it; none while it keeps its default (which gives way to the chart).
    l.LeftPanelWidth = leftPanel_ && leftPanelWidthChosen_ ? leftPanel_->maximumWidth() : 0;
    // While a chart is maximised, the splits in force before it.
    l.ChartsSplit = maximized_ ? maximized_->ChartsSplit : ChartsSplitNow();
    const QList<int> rows = sideRows_->sizes();
    l.SideSplit = maximized_ ? maximized_->SideSplit : SplitOf(rows.value(0), rows.value(1));
    l.HistoryDays = historyDays_;
    for (const chart::SidePane* pane : sidePanes_) l.SideHistoryDays.push_back(pane->HistoryDays());
    // Only a timeframe chosen for the pane is written. A pane that follows the main chart leaves
    // its entry without a code, but still takes a place so the positions match the panes.
    for (int i = 0; i < SidePaneCount; ++i)
        l.SideTimeframes.push_back(group_->IsSideTimeframeChosen(i) ? std::string(group_->SideTimeframe(i, timeframe_).Code)
                                                                    : std::string());
    l.FootprintMode = mainChart_->Renderer().FootprintMode();
    l.Style = static_cast<core::settings::ChartStyle>(mainChart_->Renderer().ChartStyle());
    l.StrategiesKey = strategiesKey_;
    l.TradingPanelVisible = mainPanel_ && !mainPanel_->isHidden();
    for (const chart::IndicatorLegend* legend : AllLegends()) l.LegendsUnfolded.push_back(!legend->IsCollapsed());
    if (leftPanel_) {
        const panel::PanelTabs* tabs = leftPanel_->Tabs();
        l.LeftPanelTab = tabs->HeaderText(tabs->CurrentIndex()).toStdString();
    } else if (inputs_.Layout) {
        l.LeftPanelTab = inputs_.Layout->LeftPanelTab;  // the left panel comes in a later build step: the tab read
    }
    return l;
}

// The lists may be shorter or longer than the charts and legends there are, so only the common
// part is applied.
void ChartWindow::RestoreViewState(const WindowLayout& layout) {
    const auto charts = AllCharts();
    for (std::size_t i = 0; i < std::min(charts.size(), layout.ChartZooms.size()); ++i)
        charts[i]->RestoreZoom(layout.ChartZooms[i]);
    const auto legends = AllLegends();
    for (std::size_t i = 0; i < std::min(legends.size(), layout.LegendsUnfolded.size()); ++i)
        if (layout.LegendsUnfolded[i] == legends[i]->IsCollapsed()) legends[i]->ToggleCollapsed();
    if (layout.ChartsSplit > 0) chosenSplit_ = layout.ChartsSplit;
    if (layout.ChartsSplit > 0)
        columns_->setSizes({static_cast<int>(std::lround(layout.ChartsSplit * 10000)),
                            static_cast<int>(std::lround((1 - layout.ChartsSplit) * 10000))});
    if (layout.SideSplit > 0)
        sideRows_->setSizes({static_cast<int>(std::lround(layout.SideSplit * 10000)),
                             static_cast<int>(std::lround((1 - layout.SideSplit) * 10000))});
}

// Brings the gamma levels, the history days, the following side panes and the selectors in line
// with the new timeframe, with one feed restart after the days are settled. Choosing the current
// timeframe again does nothing. The main chart's earlier number of days is dropped for the new
// timeframe's default.
void ChartWindow::ChangeTimeframe(const core::market::Timeframe& timeframe) {
    if (timeframe.Code == timeframe_.Code) return;
    timeframe_ = timeframe;
    ConfigureGamma();
    historyDays_ = timeframe.DefaultHistoryDays;
    // Following panes take the rule's timeframe with its default days; pinned ones keep theirs.
    for (int i = 0; i < SidePaneCount; ++i) {
        if (group_->IsSideTimeframeChosen(i)) continue;
        chart::SidePane* pane = Side(i);
        // Zero asks for the default days. The group is then given the number the pane settled on,
        // not the zero.
        pane->ShowHistoryDays(group_->SideTimeframesFor(timeframe_)[static_cast<std::size_t>(i)], 0);
        group_->SetSideHistoryDays(i, pane->HistoryDays());
    }
    const int index = timeframeSelector_->findData(Q(timeframe_.Code));
    if (timeframeSelector_->currentIndex() != index) {
        // The change may come from the chips or elsewhere, so the combo box is brought in line
        // without its signal calling this method a second time.
        QSignalBlocker block(timeframeSelector_);
        timeframeSelector_->setCurrentIndex(index);
    }
    RefreshHistorySelector();
    RestartFeed();
    UpdateTitle();
    RefreshTimeframeChips();
}

// For a number of days given by code: it is first made valid for the timeframe, and the feed
// restarts even when the number stays the same.
void ChartWindow::SetHistoryDays(int days) {
    historyDays_ = HistoryDaysChoices::Effective(timeframe_, days);
    RefreshHistorySelector();
    RestartFeed();
}

void ChartWindow::RefreshHistorySelector() {
    // Clearing and filling a combo box changes its index and emits the signal; the flag keeps
    // OnHistorySelected from taking that for the user's choice and restarting the feed.
    suppressHistorySelection_ = true;
    historySelector_->clear();
    const auto choices = HistoryDaysChoices::For(timeframe_, historyDays_);
    for (int days : choices) historySelector_->addItem(QString::fromStdString(Timeframes::DescribeHistoryDays(days)), days);
    historySelector_->addItem(QStringLiteral("Otro…"));
    // The position in the choices is also the item's index. A value not among them would give the
    // index just past the last choice, which is the "Otro…" item.
    historySelector_->setCurrentIndex(static_cast<int>(std::find(choices.begin(), choices.end(), historyDays_) - choices.begin()));
    suppressHistorySelection_ = false;
}

void ChartWindow::OnHistorySelected(int index) {
    if (suppressHistorySelection_ || index < 0) return;
    // "Otro…" follows the choices, so with five of them index 5 opens the dialog. The list is
    // asked for with the same arguments as when the selector was filled, which keeps the count the
    // same.
    if (index >= static_cast<int>(HistoryDaysChoices::For(timeframe_, historyDays_).size())) {
        // "Otro…": any number of days; the selector leaves it whatever the answer.
        HistoryDaysDialog::AskAsync(this, historyDays_, [this](std::optional<int> days) {
            if (days) historyDays_ = *days;
            RefreshHistorySelector();
            if (days) RestartFeed();
        });
        return;
    }
    const int days = historySelector_->itemData(index).toInt();
    if (days == historyDays_) return;
    historyDays_ = days;
    RestartFeed();
}

void ChartWindow::ShowNotice(const QString& text, int seconds) {
    if (!notice_) {  // told before the window is laid out: shown once it is
        pendingNotice_ = std::pair(text, seconds);
        return;
    }
    notice_->setText(text);
    // One timer: a newer notice restarts it with its own duration.
    if (!noticeTimer_) {
        // The timer belongs to the label it clears, so it cannot outlive it.
        noticeTimer_ = new QTimer(notice_);
        noticeTimer_->setSingleShot(true);
        connect(noticeTimer_, &QTimer::timeout, notice_, [this] { notice_->clear(); });
    }
    // Starting a running timer begins it afresh: a 3-second notice shown 2 seconds into a
    // 10-second one is cleared at second 5.
    noticeTimer_->start(seconds * 1000);
}

// --- Alerts ------------------------------------------------------------------------------------

void ChartWindow::StartAlertTimer() {
    alertTimer_ = new QTimer(this);
    alertTimer_->setInterval(500);
    connect(alertTimer_, &QTimer::timeout, this, [this] {
        if (const ChartEngine::SnapshotPtr snapshot = mainEngine_->Latest()) {
            CheckLineAlarms(*snapshot);
            CheckCrtEntryAlerts(*snapshot);
        }
        RefreshStatusBar();
        CheckAddedIndicators();
        if (hedge_) hedge_->Tick();
    });
    alertTimer_->start();
}

// Announces entries that fall on the newest candle. It asks for a visible CRT indicator, so hiding
// it silences the alert even though its settings still reach the chart.
void ChartWindow::CheckCrtEntryAlerts(const core::chart::ChartSnapshot& snapshot) {
    const auto settings = SettingsOf<core::indicators::CrtSettings>(indicators_, CrtKey, true);
    if (!settings || !settings->AlertOnEntry) return;
    if (snapshot.Candles.Count() == 0 || !snapshot.CrtResults) return;
    const double newest = snapshot.Candles[snapshot.Candles.Count() - 1].OpenTime();
    std::vector<core::analysis::CrtResult> entering;
    for (const auto& result : *snapshot.CrtResults)
        if (result.EntryTime && *result.EntryTime == newest) entering.push_back(result);
    if (entering.empty()) return;

    using core::common::FormatNumber;
    const std::string& symbol = instrument_.Symbol;
    // The same entry is offered again on each tick while its candle is the newest; the tracker
    // decides which ones are still to be announced.
    for (const auto& setup : crtTracker_->NewConfirmed(entering)) {
        const std::string text = "CRT " + std::string(setup.Direction > 0 ? "alcista" : "bajista") + " · " + symbol +
                                 " — Entrada " + FormatNumber(setup.EntryLevel, "0.00") + " · SL " +
                                 FormatNumber(setup.StopLevel, "0.00") + " · TP " +
                                 FormatNumber(setup.TargetLevel, "0.00");
        alerts::SoundPlayer::Play(preferences_.SoundFor(core::sounds::SoundEvents::CrtEntry));
        ShowNotice(QString::fromStdString(text));
        inputs_.Alerts->Record(symbol, text);
        // The sound, the notice and the log entry do not depend on this choice; only the push
        // message does.
        if (preferences_.SendsToNtfy(core::alerts::NtfyCategory::IndicatorAlerts))
            alerts::NtfyClient::Send(preferences_.NtfyTopic, preferences_.NtfyServer,
                                     "VeltranoCharts: entrada CRT confirmada", text);
    }
}

void ChartWindow::CoverCharts(const QString& text, bool waitForHistory) { CoverCharts(text, waitForHistory, HistoryLoads()); }

// Takes one load count per chart, the main chart's first and pane i at i + 1. A list that is too
// short makes at() throw. The shorter overload passes the counts of this moment; StartData passes
// those taken before the feed started.
void ChartWindow::CoverCharts(const QString& text, bool waitForHistory, const std::vector<std::int64_t>& historyLoads) {
    const QString symbol = QString::fromStdString(instrument_.Symbol);
    mainShield_->Cover(text, symbol, waitForHistory, historyLoads.at(0));
    for (std::size_t i = 0; i < sidePanes_.size(); ++i)
        sidePanes_[i]->Shield()->Cover(text, symbol, waitForHistory, historyLoads.at(i + 1));
}

std::vector<std::int64_t> ChartWindow::HistoryLoads() const {
    // Posted, not published: a load still queued from the feed before (the simulated side history
    // at start-up) must not lift a cover that waits for the next one.
    std::vector<std::int64_t> loads{mainEngine_->HistoryLoadsPosted()};
    for (const chart::SidePane* pane : sidePanes_) loads.push_back(pane->Engine()->HistoryLoadsPosted());
    return loads;
}

void ChartWindow::ReleaseCharts() {
    mainShield_->Release();
    for (chart::SidePane* pane : sidePanes_) pane->Shield()->Release();
}

// --- Close flow -------------------------------------------------------------------------------

void ChartWindow::SetMainWindowHooks(MainWindowHooks hooks) { hooks_ = std::move(hooks); }

// Names for the close warning, each once. No session or a simulated one gives none, as nothing is
// held at a broker.
std::vector<std::string> ChartWindow::BrokersOf(const trading::TradingPanel& panel) const {
    const core::panel::TradingPanelModel& model = panel.Model();
    const auto& session = model.Session();
    if (!session || session->IsSimulated()) return {};
    const auto* group = dynamic_cast<const core::copy::GroupTradingSession*>(session.get());
    if (!group) return {model.Destination() == core::panel::DestinationKind::Rithmic ? "Rithmic" : "IBKR"};
    // A copy group's orders live at each member's broker.
    std::vector<std::string> names;
    for (const core::copy::CopyLink& member : group->Group().Members()) {
        std::optional<core::connections::Connection> profile;
        if (inputs_.Destinations && inputs_.Destinations->Connections)
            profile = inputs_.Destinations->Connections->Find(member.Account);
        if (!profile) continue;
        const std::string name = profile->Kind == core::connections::ConnectionKind::Rithmic ? "Rithmic" : "IBKR";
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    // Real orders may exist although no member's profile was found, so the warning still gets a
    // general word for the place.
    if (names.empty()) names.emplace_back("el broker");
    return names;
}

std::optional<QString> ChartWindow::CloseWarning() const {
    // While the trading panel has not been built there is nothing to warn about.
    if (!mainPanel_) return std::nullopt;
    std::vector<std::pair<const core::brokers::ITradingSession*, core::brokers::Order>> orders;
    std::vector<std::string> brokers;
    for (const trading::TradingPanel* panel : AllTradingPanels()) {
        const auto& session = panel->Model().Session();
        if (!session) continue;
        for (const std::string& name : BrokersOf(*panel))
            if (std::find(brokers.begin(), brokers.end(), name) == brokers.end()) brokers.push_back(name);
        // Each order is paired with its session, so that DistinctOrders has what it needs to
        // recognise one order seen through two panels that share a session.
        if (const core::brokers::TradingSnapshotPtr latest = session->Latest())
            for (const core::brokers::Order& order : *latest->Orders) orders.emplace_back(session.get(), order);
    }
    std::string where;
    // Two brokers are joined as "IBKR y Rithmic".
    for (const std::string& name : brokers) where += (where.empty() ? "" : " y ") + name;
    const auto text =
        core::brokers::CloseGuard::WarningFor(core::brokers::CloseGuard::DistinctOrders(orders), where, OpenPositions());
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

std::vector<std::string> ChartWindow::OpenPositions() const {
    // Each session once: panels that share one hold one position.
    std::vector<std::string> positions;
    std::set<const core::brokers::ITradingSession*> seen;
    for (const trading::TradingPanel* panel : AllTradingPanels()) {
        const auto& session = panel->Model().Session();
        if (!session || !seen.insert(session.get()).second) continue;
        const core::brokers::TradingSnapshotPtr latest = session->Latest();
        // A quantity of zero means no position; a session that has published nothing yet is
        // skipped too.
        if (!latest || latest->PositionQuantity == 0) continue;
        positions.push_back(core::panel::PanelTexts::HeldPosition(latest->PositionQuantity,
                                                                  session->TradeInstrument().Symbol,
                                                                  latest->AveragePrice, panel->Model().View().Result));
    }
    return positions;
}

bool ChartWindow::DangerFlag() const {
    // Each session is judged by its own account: a Rithmic or copy-group session never by the
    // Interactive Brokers port.
    for (const trading::TradingPanel* panel : AllTradingPanels()) {
        const core::panel::TradingPanelModel& model = panel->Model();
        if (model.Session() && !model.Session()->IsSimulated() && model.IsRealAccount()) return true;
    }
    return false;
}

// The flag makes the close event that follows accept at once, without asking again.
void ChartWindow::CloseConfirmed() {
    closeConfirmed_ = true;
    close();
}

void ChartWindow::closeEvent(QCloseEvent* event) {
    if (closeConfirmed_ || applicationClosing_) {
        event->accept();
        OnClosed();
        Q_EMIT Ended();
        return;
    }
    // The window with the main hooks speaks for the whole application: it collects the other
    // windows' warnings and asks even when there are none. Another window closes straight away
    // unless it has a warning of its own.
    const bool asMain = HasMainWindowHooks();
    std::vector<ChartWindow*> others = asMain ? hooks_.OtherWindows() : std::vector<ChartWindow*>{};
    std::vector<QString> warnings;
    if (auto w = CloseWarning()) warnings.push_back(*w);
    for (ChartWindow* other : others)
        if (auto w = other->CloseWarning()) warnings.push_back(*w);
    if (!asMain && warnings.empty()) {
        event->accept();
        OnClosed();
        Q_EMIT Ended();
        return;
    }
    // The dialogs answer later, so this attempt is refused and the window stays open. A positive
    // answer sets closeConfirmed_ and calls close() again, which takes the first branch above.
    event->ignore();
    if (asMain) {
        QString message = others.empty() ? QStringLiteral("Se cerrará la aplicación.")
                                         : QStringLiteral("Se cerrarán también las otras %1 ventana(s) y la aplicación.")
                                               .arg(others.size());
        for (const QString& w : warnings) message += QStringLiteral("\n\n") + w;
        ConfirmExitAsync(message, std::move(others));
    } else {
        ConfirmCloseAsync(OpenPositions().empty() ? QStringLiteral("Órdenes activas") : QStringLiteral("Posición abierta"),
                          warnings.front(), QStringLiteral("Cerrar de todos modos"), {});
    }
}

void ChartWindow::ConfirmExitAsync(const QString& message, std::vector<ChartWindow*> others) {
    // The exit closes the other windows too: a real account in any of them makes it dangerous.
    bool danger = DangerFlag();
    for (const ChartWindow* other : others) danger = danger || other->DangerFlag();
    trading::ExitDialog::AskAsync(this, message, danger, [this, others](trading::ExitChoice choice) {
        // Nothing has been changed by now, so cancelling leaves each window as it was.
        if (choice == trading::ExitChoice::Cancel) return;
        ExitWith(choice, others);
    });
}

void ChartWindow::ExitWith(trading::ExitChoice choice, const std::vector<ChartWindow*>& others) {
    if (choice == trading::ExitChoice::SaveAndExit) {
        // Saving comes before any window closes, so a hook that returns false stops the exit with
        // all of them still open.
        if (hooks_.CloseConfirmed && !hooks_.CloseConfirmed()) return;  // the shell told the user
    } else if (choice == trading::ExitChoice::ExitWithoutSaving) {
        if (hooks_.CloseDiscarded) hooks_.CloseDiscarded();
    }
    // The other windows are closed first and this one last, each with its flag set so that none
    // asks again.
    closeConfirmed_ = true;
    for (ChartWindow* other : others) other->CloseConfirmed();
    close();
}

void ChartWindow::ConfirmCloseAsync(const QString& title, const QString& text, const QString& actionText,
                                    std::vector<ChartWindow*> others) {
    ConfirmDialog::AskAsync(this, title, text, actionText, DangerFlag(), [this, others](bool confirmed) {
        if (!confirmed) return;
        // With the main hooks in place, a refused save stops this close as well.
        if (HasMainWindowHooks() && hooks_.CloseConfirmed && !hooks_.CloseConfirmed()) return;
        closeConfirmed_ = true;
        for (ChartWindow* other : others) other->CloseConfirmed();
        close();
    });
}

// Takes the window down once, whether from closeEvent or the destructor. The order matters: first
// the timer, watches and strategies that could start new work, then the feeds, then the trading
// sessions, and the engines last, since the feeds and panels work with them until they stop.
void ChartWindow::OnClosed() {
    if (closedRan_) return;
    closedRan_ = true;
    if (alertTimer_) alertTimer_->stop();
    ibkrWatch_.disconnect();
    rithmicWatch_.disconnect();
    QObject::disconnect(macroCalendarChanged_);
    DetachLeftPanel();
    if (regimeWatcher_) regimeWatcher_->Dispose();
    if (gamma_) gamma_->Dispose();
    for (chart::SidePane* pane : sidePanes_)
        if (pane->Gamma()) pane->Gamma()->Dispose();
    strategies_.clear();  // no strategy ticks into panels that are shutting down
    // Sent while the feeds and engines still exist, so a listener can still read from the window.
    Q_EMIT Closed();
    const std::string owner = "Cierre de la ventana " + instrument_.Symbol;
    std::vector<CloseSteps::Step> feeds;
    if (replay_)
        feeds.push_back({"detener el replay", [this] {
                             // Stopped first of the feeds, and the panels are then told that the
                             // replay has ended.
                             replay_->Stop();
                             PublishReplayPanels(true);
                         }});
    feeds.push_back({"detener el simulador", [this] { simulated_->Stop(); }});
    if (ibkrFeed_) feeds.push_back({"detener el feed de IBKR", [this] { ibkrFeed_->Stop(); }});
    if (rithmicFeed_) feeds.push_back({"detener los datos de Rithmic", [this] { rithmicFeed_->Stop(); }});
    CloseSteps::RunAll(owner, feeds);

    // Every panel gives up its session now, in order; the sessions then close one after the other
    // on the UI thread, after this window may be gone.
    std::vector<CloseSteps::AsyncStep> sessions;
    const auto panels = AllTradingPanels();
    for (std::size_t i = 0; i < panels.size(); ++i) {
        // Panel 0 is named as the main one only if it really is; the others are numbered by their
        // place in the list, so panel 2 reads "cerrar la sesión del panel lateral 2".
        const std::string what = i == 0 && panels[i] == mainPanel_ ? std::string("cerrar la sesión del panel principal")
                                                                  : "cerrar la sesión del panel lateral " + std::to_string(i);
        // The step captures this loop's locals by reference, so it has to run before RunAll
        // returns. It only begins the shutdown and collects what is left to wait for.
        CloseSteps::RunAll(owner, {{what, [&] { sessions.push_back({what, panels[i]->ShutDownAsync()}); }}});
    }
    if (!sessions.empty())
        boost::asio::co_spawn(trading::UiExecutor(QCoreApplication::instance()),
                              CloseSteps::AwaitAll(owner, std::move(sessions)), boost::asio::detached);

    std::vector<CloseSteps::Step> steps;
    // The preference changes still on their way to the file are written before the window goes;
    // a write that does not end in time is told and not waited for.
    if (preferencesStore_)
        steps.push_back({"guardar las preferencias",
                         [this] { preferencesStore_->FlushFor(core::common::BackgroundFileWriter::EndWait); }});
    steps.push_back({"liberar el motor principal", [this] { mainEngine_->Dispose(); }});
    for (std::size_t i = 0; i < sidePanes_.size(); ++i)
        steps.push_back({"liberar el motor del panel lateral " + std::to_string(i + 1),
                         [engine = sidePanes_[i]->Engine()] { engine->Dispose(); }});
    if (lowerTimeframe_)
        steps.push_back({"liberar el motor de la temporalidad inferior", [this] { lowerTimeframe_->Engine()->Dispose(); }});
    CloseSteps::RunAll(owner, steps);
}

void ChartWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Only moves in the normal state are recorded, so normalPosition_ keeps the place to return to
    // while the window is maximised, minimised or full screen.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) && pos().x() >= -29999)
        normalPosition_ = pos();
}

void ChartWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The position is corrected on the first show only; a window hidden and shown again stays
    // where the user left it.
    if (!opened_) {
        opened_ = true;
        KeepOnScreen();
    }
    // Read after KeepOnScreen, which may have moved the window.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) normalPosition_ = pos();
}

}  // namespace vc::app
