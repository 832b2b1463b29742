/*
 * Assembles a chart pane with its own engine, indicator list, header, legend and loading shield.
 * Changes to the indicators, from the legend or a settings dialog, go through Apply, which hands
 * the whole list to the engine, the legend, the chart and the gamma controller; ApplyAndSave also
 * writes it to the pane's file. A choice of history days leaves as a signal, and ShowHistoryDays
 * brings a value back in without raising it. The engine feeds the chart attached to it and tells
 * the shield about each published snapshot.
 */
#include "App/Chart/SidePane.h"
#include "App/Chart/ToolbarRow.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "App/Chart/AutoFollowButton.h"
#include "App/Chart/DrawingToolbar.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/PanelSettingsButton.h"
#include "App/Chart/TimeframeChips.h"
#include "App/Gamma/GammaController.h"
#include "App/Dialogs/HistoryDaysDialog.h"
#include "App/Indicators/IndicatorSettingsDialog.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/ChartIndicators.h"
#include "Core/Common/AppLog.h"
#include "Core/Diagnostics/RenderStats.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Indicators/Classic/TradesOnChartIndicator.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorMap.h"
#include "Core/Indicators/Gamma/GammaLevelsIndicator.h"
#include "Core/Indicators/Structure/CrtIndicator.h"
#include "Core/Indicators/Structure/StrongObIndicator.h"
#include "Core/Market/HistoryDaysChoices.h"
#include "Core/Market/Timeframes.h"

namespace vc::app::chart {

using core::indicators::ActiveIndicators;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString SidePaneText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The settings of the list's first entry of the key when they are of type T (and the entry is
// visible, when asked); none otherwise.
template <class T>
std::optional<T> SidePaneSettingsOf(const ActiveIndicators& list, std::string_view key, bool visibleOnly) {
    for (const auto& item : list.Items()) {
        if (item.Key != key) continue;
        // The first entry of the key settles the answer: if it is hidden or holds another type,
        // later entries of the same key are not tried.
        if (visibleOnly && !item.Visible) return std::nullopt;
        if (const T* settings = item.Settings.template TryAs<T>()) return *settings;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// The order of the body matters: the indicator list is loaded early but applied near the end,
// because Apply uses the engine, the chart and the legend. Options whose parts were moved out are
// read through the members from here on.
SidePane::SidePane(Options options, QWidget* parent)
    : QFrame(parent),
      instrument_(std::move(options.Instrument)),
      timeframe_(options.Timeframe),
      historyDays_(options.Timeframe.DefaultHistoryDays),
      ownIndicatorsFile_(std::move(options.OwnIndicatorsFile)) {
    setObjectName(QStringLiteral("sidePane"));
    setStyleSheet(QStringLiteral("#sidePane { border: 1px solid #2a2f38; }"));

    // Header row: caption, chips, "Auto", gear from the left; the history selector at the right.
    caption_ = new QLabel(SidePaneText(instrument_.Symbol));
    caption_->setObjectName(QStringLiteral("sideCaption"));
    caption_->setStyleSheet(QStringLiteral("color: #f2cc60; font-size: 16px; font-weight: 700; margin: 3px 10px;"));
    chips_ = new TimeframeChips();
    autoFollow_ = new AutoFollowButton();
    panelSettings_ = new PanelSettingsButton();
    // The pane offers no controls for a lower-timeframe window, so the gear's flyout keeps only
    // its zoom part.
    panelSettings_->SetLowerTimeframeSectionVisible(false);
    historySelector_ = new QComboBox();
    historySelector_->setObjectName(QStringLiteral("sideHistorySelector"));
    historySelector_->setMinimumWidth(100);
    historySelector_->setStyleSheet(QStringLiteral("QComboBox { font-size: 11px; padding: 1px 6px; }"));
    historySelector_->setToolTip(QStringLiteral("Días de histórico de este gráfico"));

    // The caption and the chips at the left; "Auto", the gear and the history selector at the
    // right, or on a second line in a narrow pane rather than cutting the chips.
    auto* lead = headerLead_ = new QWidget();
    auto* row = new QHBoxLayout(lead);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(caption_, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(chips_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* tail = headerTail_ = new QWidget();
    auto* tailRow = new QHBoxLayout(tail);
    tailRow->setContentsMargins(0, 0, 4, 0);
    tailRow->setSpacing(0);
    tailRow->addStretch(1);
    tailRow->addWidget(autoFollow_, 0, Qt::AlignVCenter);
    tailRow->addSpacing(6);
    tailRow->addWidget(panelSettings_, 0, Qt::AlignVCenter);
    tailRow->addSpacing(6);
    tailRow->addWidget(historySelector_, 0, Qt::AlignVCenter);
    auto* header = new ToolbarRow(lead, tail, QMargins(), 0);

    // The starting list: the own file, else the fallback file; the side defaults when it is missing.
    const int period = options.DefaultAveragePeriod;
    const auto defaults = [period] { return ActiveIndicators::SidePaneDefaults(period); };
    const auto& listFile = ownIndicatorsFile_ ? ownIndicatorsFile_ : options.FallbackIndicatorsFile;
    ActiveIndicators loaded = listFile ? ActiveIndicators::LoadOrDefaults(*listFile, defaults) : defaults();

    // Shared ownership: the pane keeps one reference and passes the engine to the chart below.
    engine_ = std::make_shared<core::chart::ChartEngine>(instrument_, timeframe_, options.PublishIntervalMs, nullptr,
                                                         nullptr, options.LocalNow);
    chart_ = new FootprintChartControl();
    chart_->SetInitialZoom(InitialZoom);
    chart_->SetShowContractNumbers(options.ShowContractNumbers);
    // The probe is captured by value because options ends with the constructor while the callback
    // stays with the chart.
    if (const auto stats = options.MeasurementProbe) chart_->SetRenderTimes([stats](double ms) { stats->Append(ms); });
    chart_->Attach(engine_);

    // The chart, the legend over its top-left corner and the loading shield, in one cell.
    legend_ = new IndicatorLegend();
    shield_ = new LoadingShield();
    auto* overlay = new QWidget();
    auto* grid = new QGridLayout(overlay);
    overlay_ = grid;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(chart_, 0, 0);
    grid->addWidget(legend_->MakeHolder(LegendMargin), 0, 0, Qt::AlignLeft | Qt::AlignTop);
    chart_->SetLegend(legend_);
    legend_->KeepInsidePlotOf(chart_, LegendMargin);
    // All three widgets share cell 0,0 and stack in the order they are added, so the shield, added
    // last, covers the chart and the legend.
    grid->addWidget(shield_, 0, 0);

    // Below the header: the drawing toolbar at the left, then the chart cell.
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* tools = tools_ = new DrawingToolbar();
    tools->Bind(chart_);
    body->addWidget(tools);
    body->addWidget(overlay, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(header);
    column->addLayout(body, 1);

    // Connected before the first fill; the suppress flag in RefreshHistorySelector keeps that fill
    // from counting as a choice.
    connect(historySelector_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnHistorySelected(index); });
    RefreshHistorySelector();

    // Evaluated each time the legend asks, so whether an indicator can be added reflects the list
    // at that moment. Keys and titles are copied into strings that the items own.
    legend_->SetCatalogSource([this] {
        std::vector<IndicatorLegend::CatalogItem> items;
        for (const auto& indicator : *core::indicators::IndicatorCatalog::All())
            items.push_back({std::string(indicator->Key()), std::string(indicator->Title()), indicators_.CanAdd(indicator->Key())});
        return items;
    });
    // The legend does not edit the list itself: each request below produces a list that goes
    // through Apply, so every view of it changes together.
    connect(legend_, &IndicatorLegend::AddRequested, this,
            [this](const QString& key) { ApplyAndSave(indicators_.Add(key.toStdString())); });
    connect(legend_, &IndicatorLegend::VisibilityChanged, this,
            [this](const QString& id, bool on) { ApplyAndSave(indicators_.SetVisible(id.toStdString(), on)); });
    connect(legend_, &IndicatorLegend::RemoveRequested, this,
            [this](const QString& id) { ApplyAndSave(indicators_.Remove(id.toStdString())); });
    connect(legend_, &IndicatorLegend::SettingsRequested, this, [this](const QString& id) { OpenSettings(id.toStdString()); });

    // The gear reads this when its flyout opens and again when the user takes over the current
    // zoom, so it must be the live value.
    panelSettings_->SetCurrentZoomSource([chart = chart_] { return chart->CaptureZoom().Zoom; });

    // The slot holds a bare pointer to the shield; the destructor cuts this connection before the
    // child widgets are deleted.
    published_ = engine_->Published.connect([shield = shield_](const core::chart::ChartEngine::SnapshotPtr& snapshot) {
        shield->CandlesPublished(snapshot->Candles.Count(), snapshot->HistoryLoads);
    });
    // Once the shield is gone the chart takes the keyboard focus, so keys reach it without a
    // click.
    connect(shield_, &LoadingShield::Hidden, this, [this] { chart_->setFocus(Qt::OtherFocusReason); });

    // Not saved: a list that was just loaded, or made of defaults, is no change by the user.
    Apply(std::move(loaded), false);
    // What the header and the legend hold changes their widths: their layouts are asked again.
    for (QWidget* part : {headerLead_, headerTail_, static_cast<QWidget*>(legend_)}) part->installEventFilter(this);
}

// The new width is stored and compared with the old one in a single step, so a layout request that
// leaves the width as it was raises no signal. The event always goes on to the base class.
bool SidePane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        const int whole = WholeWidth();
        if (whole != std::exchange(wholeWidth_, whole)) Q_EMIT WholeWidthChanged();
    }
    return QFrame::eventFilter(watched, event);
}

int SidePane::WholeWidth() const {
    ensurePolished();  // the style sheets' fonts and paddings count before the pane is first shown
    const int border = 2 * frameWidth() + 2;  // the frame and the column's margins
    // The larger of the two parts, not their sum, since the tail may move to a second line: a lead
    // of 320 and a tail of 210 need 320, not 530.
    const int header = std::max(headerLead_->sizeHint().width(), headerTail_->minimumSizeHint().width());
    // The chart cell must hold the drawing tools beside the legend on one line, with the legend's
    // margin on both sides.
    const int chart = tools_->sizeHint().width() + legend_->OneLineWidth() + 2 * LegendMargin;
    return border + std::max(header, chart);
}

// Publications are cut off first, then the gamma controller is disposed, then the engine. The
// chart the controller was built with still exists here, because the base class deletes the child
// widgets after this body and the members are done.
SidePane::~SidePane() {
    published_.disconnect();
    if (gamma_) gamma_->Dispose();
    engine_->Dispose();
}

// The one place that replaces indicators_. The list comes by value, so passing indicators_ itself
// works. Saving is the last step: if it throws, the pane already shows the new list.
void SidePane::Apply(ActiveIndicators list, bool save) {
    indicators_ = std::move(list);
    engine_->SetIndicators(core::chart::ChartIndicators::From(indicators_));
    legend_->SetActive(indicators_);
    legend_->Rebuild();
    // The flag decides what hiding does: CRT settings reach the chart even while their entry is
    // hidden, whereas trades on chart and the bar timer need a visible entry and are cleared
    // otherwise.
    chart_->SetCrt(SidePaneSettingsOf<core::indicators::CrtSettings>(indicators_, core::indicators::CrtIndicator::IndicatorKey, false));
    chart_->SetTradesOnChart(SidePaneSettingsOf<core::indicators::TradesOnChartSettings>(
        indicators_, core::indicators::TradesOnChartIndicator::IndicatorKey, true));
    chart_->SetBarTimer(SidePaneSettingsOf<core::indicators::BarTimerSettings>(indicators_, "bar_timer", true));
    chart_->RequestRepaint(SideIndicatorsRepaint);
    ConfigureGamma();
    // A pane without an own file never writes one: its changes last while the window is open.
    if (save && ownIndicatorsFile_) indicators_.Save(*ownIndicatorsFile_);
}

// Stops exceptions here, as the callers are mostly signal handlers. After a failed save the new
// list stays in use, and the failure goes to the log and out as a signal.
void SidePane::ApplyAndSave(ActiveIndicators list) {
    try {
        Apply(std::move(list), true);
    } catch (const std::exception& e) {
        core::common::AppLog::Error("No se pudieron guardar los indicadores del panel lateral", std::current_exception());
        Q_EMIT SaveFailed(QStringLiteral("No se pudieron guardar los indicadores: ") + QString::fromUtf8(e.what()));
    }
}

// False means the list has no such entry and nothing was changed. True means the settings were
// applied, not that they reached the file, because ApplyAndSave swallows a failed save.
bool SidePane::ApplyStrongOb(const core::indicators::StrongObSettings& settings) {
    const std::string_view key = core::indicators::StrongObIndicator::IndicatorKey;
    if (!indicators_.Find(key)) return false;
    ApplyAndSave(indicators_.SetSettings(key, settings));
    return true;
}

// Updates the caption and the gamma levels only; engine_ is not told about the new instrument
// here.
void SidePane::ShowSymbol(const core::market::Instrument& instrument) {
    instrument_ = instrument;
    caption_->setText(SidePaneText(instrument_.Symbol));
    ConfigureGamma();
}

// The number goes through Effective for the new timeframe before it is kept, and the selector is
// refilled silently, so HistoryDaysChosen is not raised.
void SidePane::ShowHistoryDays(const core::market::Timeframe& timeframe, int days) {
    timeframe_ = timeframe;
    historyDays_ = core::market::HistoryDaysChoices::Effective(timeframe, days);
    RefreshHistorySelector();
    ConfigureGamma();
}

void SidePane::RefreshHistorySelector() {
    // Clearing, filling and selecting can each fire currentIndexChanged; without the flag,
    // OnHistorySelected would take them for choices by the user.
    suppressHistorySelection_ = true;
    historySelector_->clear();
    const auto choices = core::market::HistoryDaysChoices::For(timeframe_, historyDays_);
    for (int d : choices)
        historySelector_->addItem(QString::fromStdString(core::market::Timeframes::DescribeHistoryDays(d)), d);
    // Carries no data, unlike the day entries, and OnHistorySelected recognises it by that.
    historySelector_->addItem(QStringLiteral("Otro…"));
    // Positions in choices equal item indexes because those items were added first: with choices
    // 1, 5, 10 and 5 days in force, index 1 is selected. A value not found would land on the last
    // item, the one without data.
    historySelector_->setCurrentIndex(static_cast<int>(std::find(choices.begin(), choices.end(), historyDays_) - choices.begin()));
    suppressHistorySelection_ = false;
}

void SidePane::OnHistorySelected(int index) {
    // A combo box reports -1 when nothing is selected.
    if (suppressHistorySelection_ || index < 0) return;
    const QVariant data = historySelector_->itemData(index);
    if (data.isValid()) {
        const int days = data.toInt();
        if (days == historyDays_) return;
        // Stored before the signal, so a handler that calls back into the pane finds the new
        // value.
        historyDays_ = days;
        Q_EMIT HistoryDaysChosen(days);
        return;
    }
    // "Otro…": any number of days; the selector leaves it whatever the answer.
    QWidget* owner = window();
    // The dialog needs a window other than the pane itself; without one, the selector just returns
    // to the days in force.
    if (!owner || owner == this) {
        RefreshHistorySelector();
        return;
    }
    // The answer arrives later. An accepted number is stored before the refill, so the selector
    // can show it, and is announced last; a cancelled dialog only puts the selector back.
    HistoryDaysDialog::AskAsync(owner, historyDays_, [this](std::optional<int> days) {
        if (days) historyDays_ = *days;
        RefreshHistorySelector();
        if (days) Q_EMIT HistoryDaysChosen(*days);
    });
}

// The entry pointer serves only to build the dialog. The callback keeps the id instead, because
// each preview replaces indicators_ and would leave the pointer dangling.
void SidePane::OpenSettings(const std::string& instanceId) {
    const core::indicators::ActiveIndicator* entry = indicators_.Find(instanceId);
    QWidget* owner = window();
    if (!entry || !owner || owner == this) return;
    const core::indicators::Indicator* indicator = core::indicators::IndicatorCatalog::All()->Find(entry->Key);
    if (!indicator) return;
    auto* dialog = new indicators::IndicatorSettingsDialog(
        SidePaneText(indicator->Title()), entry->Settings, indicator->DefaultSettings(),
        [this, instanceId](const core::indicators::IndicatorSettings& settings) {
            Apply(indicators_.SetSettings(instanceId, settings), false);  // a live preview saves nothing
        },
        owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Accepting writes the list as the previews have left it; the dialog hands over no settings at
    // this point.
    connect(dialog, &QDialog::accepted, this, [this] { ApplyAndSave(indicators_); });
    // Returns at once, leaving the dialog modal to its window; closing it deletes it.
    dialog->open();
}

// Runs after each change of indicators, symbol or timeframe. The controller is created on the
// first call, made by Apply in the constructor when chart_ already exists. A missing or hidden
// gamma entry is passed on as no settings.
void SidePane::ConfigureGamma() {
    if (!gamma_) gamma_ = std::make_unique<gamma::GammaController>(chart_);
    gamma_->Configure(SidePaneSettingsOf<core::gamma::GammaLevelsSettings>(
                          indicators_, core::indicators::GammaLevelsIndicator::IndicatorKey, true),
                      instrument_.Symbol, timeframe_);
}

}  // namespace vc::app::chart
