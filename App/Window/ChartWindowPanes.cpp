// The chart window's side panes, timeframe chips, legends, gear and inset: creating the side panes
// and answering their headers (chips, "Auto", history days), the three chip rows and their
// favourite lists, following or pinning the side panes' timeframes, the main chart's legend and
// settings dialog, the panel settings buttons and the lower-timeframe inset.

#include "App/Window/ChartWindow.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "App/Chart/AutoFollowButton.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/LowerTimeframeWindow.h"
#include "App/Chart/PanelSettingsButton.h"
#include "App/Chart/SidePane.h"
#include "App/Chart/TimeframeChips.h"
#include "App/Feeds/ReplayFeedDriver.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "App/Indicators/IndicatorSettingsDialog.h"
#include "App/Utf8.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/ChartGroup.h"
#include "Core/Chart/SidePaneFollow.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/RepeatedErrorThrottle.h"
#include "Core/Indicators/Classic/BarTimerIndicator.h"
#include "Core/Indicators/Classic/TradesOnChartIndicator.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Gamma/GammaLevelsIndicator.h"
#include "Core/Indicators/Structure/CrtIndicator.h"
#include "Core/Indicators/Framework/IndicatorMap.h"
#include "Core/Market/LowerTimeframe.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Market/SideTimeframes.h"
#include "Core/Market/Timeframes.h"
#include "Core/Settings/QuickTimeframes.h"
#include "Storage/FootprintCandleLoader.h"
#include "Storage/TickStore.h"

namespace vc::app {

using core::market::Timeframes;
using core::settings::QuickTimeframes;
using core::settings::SidePane;

namespace {

// Ties the main chart to its side panes and overlays. group_ holds which side timeframes are
// pinned and how many history days each pane asks for; a change there that needs new data restarts
// the feed. Index 0 means the main chart and i + 1 means side pane i wherever charts are numbered
// together, and the lists of charts, legends and settings buttons are paired by position, so they
// must keep one order. BuildSidePanes has to come before the wiring methods, which use the panes
// and the group.
SidePane PaneOf(int pane) { return pane == 0 ? SidePane::Top : SidePane::Bottom; }

// The lower-timeframe inset starts with this many candles before now (recorded ones) or before
// the simulated market began.
constexpr int LowerTimeframeCandles = 6;

// The grid cell a chart sits in (beside its drawing toolbar): its overlays share that cell.
std::pair<int, int> ChartCell(QGridLayout& grid, QWidget* chart) {
    // A chart that is not in the grid yields cell (0, 0).
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    if (const int index = grid.indexOf(chart); index >= 0) grid.getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return {row, column};
}

}  // namespace

// Works in two passes because ChartGroup takes all engines at once: the first creates the panes
// and collects their engines, the second gives the group the pinned timeframes and the history
// days. Without a layout, all panes follow the main timeframe.
void ChartWindow::BuildSidePanes(const std::optional<core::settings::WindowLayout>& layout) {
    using core::indicators::ActiveIndicators;
    // Each pane's timeframe: the saved one when it is known (the pane stays pinned), else the rule's.
    const auto automatic = core::market::SideTimeframes::For(timeframe_);
    // An empty entry means that the pane follows the main chart. A saved code that the table does
    // not know stays empty too, so such a pane falls back to following instead of failing.
    std::vector<std::optional<core::market::Timeframe>> saved(SidePaneCount);
    std::vector<std::shared_ptr<core::chart::ChartEngine>> engines;
    for (int i = 0; i < SidePaneCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (layout && layout->SideTimeframes.size() > index)
            if (const auto* known = Timeframes::Find(layout->SideTimeframes[index])) saved[index] = *known;
        // Only the window with its own indicators file keeps the panes' files beside it; another
        // window reads the default file's side files and never writes them.
        std::optional<std::filesystem::path> own;
        std::optional<std::filesystem::path> fallback;
        // The files are numbered from 1, so pane 0 uses number 1.
        if (inputs_.IndicatorsFile) own = ActiveIndicators::SidePaneFile(*inputs_.IndicatorsFile, i + 1);
        else if (inputs_.DefaultIndicatorsFile) fallback = ActiveIndicators::SidePaneFile(*inputs_.DefaultIndicatorsFile, i + 1);
        auto* pane = new chart::SidePane(
            {.Instrument = instrument_,
             .Timeframe = saved[index] ? *saved[index] : *automatic[index],
             .MeasurementProbe = inputs_.RenderStats,
             .ShowContractNumbers = preferences_.ShowContractNumbers,
             .OwnIndicatorsFile = own,
             .PublishIntervalMs = preferences_.RepaintIntervalMs,
             .FallbackIndicatorsFile = fallback,
             .DefaultAveragePeriod = i == 0 ? ActiveIndicators::TopSidePaneAveragePeriod
                                            : ActiveIndicators::BottomSidePaneAveragePeriod,
             .LocalNow = ReplayAwareLocalClock()},
            this);
        ConfigureChart(pane->Chart(), pane->Engine(), preferences_.NumbersMinZoomOfSide(PaneOf(i)));
        connect(pane, &chart::SidePane::SaveFailed, this, [this](const QString& message) { ShowNotice(message); });
        // After the pane's own handler has added it.
        connect(pane->Legend(), &chart::IndicatorLegend::AddRequested, this,
                [this, i](const QString& key) { WatchAddedIndicator(i + 1, key.toStdString()); });
        // After the layouts have settled: the panes then get the width they need, or hide.
        connect(pane, &chart::SidePane::WholeWidthChanged, this, [this] { QTimer::singleShot(0, this, [this] { FitChartArea(); }); });
        // Panes and engines are appended together, so index i means the same pane in sidePanes_
        // and in the group.
        sidePanes_.push_back(pane);
        engines.push_back(pane->Engine());
    }
    group_ = std::make_unique<core::chart::ChartGroup>(mainEngine_, engines);
    for (int i = 0; i < SidePaneCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        chart::SidePane* pane = sidePanes_[index];
        group_->ChooseSideTimeframe(i, saved[index]);
        // A layout with too few entries gives 0, which is also what ReloadSidePane passes when no
        // choice applies. The pane settles the actual number, and the group reads it back from the
        // pane, so that both hold the same value.
        const int days = layout && layout->SideHistoryDays.size() > index ? layout->SideHistoryDays[index] : 0;
        pane->ShowHistoryDays(group_->SideTimeframe(i, timeframe_), days);
        group_->SetSideHistoryDays(i, pane->HistoryDays());
        // Connected after the saved days were shown, so restoring them does not restart the feed.
        connect(pane, &chart::SidePane::HistoryDaysChosen, this, [this, i](int chosen) {
            group_->SetSideHistoryDays(i, chosen);
            RestartFeed();
        });
    }
}

void ChartWindow::WireTimeframeChips() {
    connect(mainChips_, &chart::TimeframeChips::Chosen, this, [this](const QString& code) {
        // An empty stored list is resolved from the current timeframe, so without this the row of
        // chips would change under the user as soon as the timeframe does. It has to run before
        // the selector moves.
        FreezeQuickTimeframes(timeframe_);
        const int index = timeframeSelector_->findData(code);
        // The chip only moves the selector, so both controls change the timeframe along one path;
        // a code that the selector lacks does nothing.
        if (index >= 0) timeframeSelector_->setCurrentIndex(index);
    });
    connect(mainChips_, &chart::TimeframeChips::AddRequested, this, [this](const QString& code) {
        if (const auto* t = Timeframes::Find(code.toStdString())) {
            auto p = preferences_;
            // The current timeframe goes along with the stored list because an empty list stands
            // for that timeframe's defaults: adding to it has to start from the chips the user
            // sees.
            p.QuickTimeframes = QuickTimeframes::Add(preferences_.QuickTimeframes, timeframe_, *t);
            SavePreferences(p);
        }
    });
    connect(mainChips_, &chart::TimeframeChips::RemoveRequested, this, [this](const QString& code) {
        if (const auto* t = Timeframes::Find(code.toStdString())) {
            auto p = preferences_;
            p.QuickTimeframes = QuickTimeframes::Remove(preferences_.QuickTimeframes, timeframe_, *t);
            SavePreferences(p);
        }
    });
    for (int i = 0; i < SidePaneCount; ++i) WireSideTimeframeChips(i);
}

void ChartWindow::WireSideTimeframeChips(int i) {
    auto* chips = Side(i)->Chips();
    connect(chips, &chart::TimeframeChips::Chosen, this, [this, i](const QString& code) {
        if (const auto* t = Timeframes::Find(code.toStdString())) ChooseSideTimeframe(i, *t);
    });
    connect(chips, &chart::TimeframeChips::AddRequested, this, [this, i](const QString& code) {
        const auto* t = Timeframes::Find(code.toStdString());
        if (!t) return;
        // The row belongs to the pane, so its defaults come from the pane's own timeframe, which
        // for a following pane is the one the group derives from timeframe_.
        const auto side = group_->SideTimeframe(i, timeframe_);
        SavePreferences(preferences_.WithQuickTimeframesOfSide(
            PaneOf(i), QuickTimeframes::Add(preferences_.QuickTimeframesOfSide(PaneOf(i)), side, *t)));
    });
    connect(chips, &chart::TimeframeChips::RemoveRequested, this, [this, i](const QString& code) {
        const auto* t = Timeframes::Find(code.toStdString());
        if (!t) return;
        const auto side = group_->SideTimeframe(i, timeframe_);
        SavePreferences(preferences_.WithQuickTimeframesOfSide(
            PaneOf(i), QuickTimeframes::Remove(preferences_.QuickTimeframesOfSide(PaneOf(i)), side, *t)));
    });
    connect(Side(i)->AutoFollow(), &chart::AutoFollowButton::Toggled, this,
            [this, i](bool on) { SetSideAutoFollow(i, on); });
}

// Resolves the stored list into the chips to show and offers the rest for adding. Timeframes are
// compared by code: if the table holds A, B and C and the row shows A and B, only C can be added.
void ChartWindow::ShowChips(chart::TimeframeChips* row, const std::string& stored, const core::market::Timeframe& current) {
    const QuickTimeframes::List shown = QuickTimeframes::Resolve(stored, current);
    QuickTimeframes::List addable;
    for (const auto* t : Timeframes::Table)
        if (std::none_of(shown.begin(), shown.end(), [t](const auto* s) { return s->Code == t->Code; })) addable.push_back(t);
    row->Show(shown, current, addable);
}

void ChartWindow::RefreshTimeframeChips() {
    // Nothing to show before the main row exists; past this point the group and the side panes
    // must be there.
    if (!mainChips_) return;
    ShowChips(mainChips_, preferences_.QuickTimeframes, timeframe_);
    const auto sides = group_->SideTimeframesFor(timeframe_);
    for (int i = 0; i < SidePaneCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        ShowChips(sidePanes_[index]->Chips(), preferences_.QuickTimeframesOfSide(PaneOf(i)), sides[index]);
        // The "Auto" button is on when the pane is not pinned, hence the negation.
        sidePanes_[index]->AutoFollow()->Show(!group_->IsSideTimeframeChosen(i));
    }
    FitChartArea();  // the side panes' chips may need another width
}

// Writes the default list out in full, so that the row no longer depends on the current timeframe.
// A list that is already stored is left alone. The change is made in memory and this method saves
// nothing itself.
void ChartWindow::FreezeQuickTimeframes(const core::market::Timeframe& current) {
    if (!preferences_.QuickTimeframes.empty()) return;
    preferences_.QuickTimeframes = QuickTimeframes::Serialize(QuickTimeframes::Default(current));
}

// Does for a side pane's row what FreezeQuickTimeframes does for the main one; the caller passes
// the timeframe the pane has before the change.
void ChartWindow::FreezeSideQuickTimeframes(int pane, const core::market::Timeframe& current) {
    if (!preferences_.QuickTimeframesOfSide(PaneOf(pane)).empty()) return;
    preferences_ = preferences_.WithQuickTimeframesOfSide(PaneOf(pane), QuickTimeframes::Serialize(QuickTimeframes::Default(current)));
}

// The row is frozen with the old timeframe before the group learns the new one; in the other order
// it would be filled with the defaults of the timeframe just chosen. The chips are refreshed even
// when no reload is needed, because the marked chip and the "Auto" button may still have to
// change.
void ChartWindow::ChooseSideTimeframe(int pane, const core::market::Timeframe& chosen) {
    FreezeSideQuickTimeframes(pane, group_->SideTimeframe(pane, timeframe_));
    if (core::chart::SidePaneFollow::Choose(*group_, pane, timeframe_, chosen)) ReloadSidePane(pane);
    RefreshTimeframeChips();
}

void ChartWindow::SetSideAutoFollow(int pane, bool on) {
    if (core::chart::SidePaneFollow::SetAutoFollow(*group_, pane, timeframe_, on)) ReloadSidePane(pane);
    RefreshTimeframeChips();
}

// Used after a pane's timeframe has changed. The days go in as 0, since the earlier choice was
// made for another timeframe, and the number the pane settles on goes back to the group. That has
// to happen before the feed restarts, so that the restart finds the new number.
void ChartWindow::ReloadSidePane(int pane) {
    chart::SidePane* side = Side(pane);
    side->ShowHistoryDays(group_->SideTimeframe(pane, timeframe_), 0);
    group_->SetSideHistoryDays(pane, side->HistoryDays());
    RestartFeed();
    UpdateTitle();
    UpdateSideCaptions();
}

void ChartWindow::UpdateSideCaptions() {
    for (chart::SidePane* pane : sidePanes_) pane->ShowSymbol(instrument_);
}

// The main legend comes first, then the panes in their own order: BuildLegends pairs this list by
// index with AllCharts.
std::vector<chart::IndicatorLegend*> ChartWindow::AllLegends() const {
    std::vector<chart::IndicatorLegend*> all{mainLegend_};
    for (const chart::SidePane* pane : sidePanes_) all.push_back(pane->Legend());
    return all;
}

void ChartWindow::BuildLegends() {
    mainLegend_ = new chart::IndicatorLegend();
    // Over the chart's top-left corner, under the loading shield.
    if (auto* grid = qobject_cast<QGridLayout*>(mainChart_->parentWidget()->layout())) {
        const auto [row, column] = ChartCell(*grid, mainChart_);
        grid->addWidget(mainLegend_->MakeHolder(8), row, column, Qt::AlignLeft | Qt::AlignTop);
        // A widget added later lies above its siblings, so the shield is raised again to keep
        // covering the legend while the chart loads.
        mainShield_->raise();
    }
    mainChart_->SetLegend(mainLegend_);
    mainLegend_->KeepInsidePlotOf(mainChart_, 8);
    // The list is made at each call, so whether an indicator can still be added reflects the set
    // as it is at that moment.
    mainLegend_->SetCatalogSource([this] {
        std::vector<chart::IndicatorLegend::CatalogItem> items;
        for (const auto& indicator : *core::indicators::IndicatorCatalog::All())
            items.push_back({std::string(indicator->Key()), std::string(indicator->Title()), indicators_.CanAdd(indicator->Key())});
        return items;
    });
    connect(mainLegend_, &chart::IndicatorLegend::AddRequested, this, [this](const QString& key) {
        ApplyFromLegend(indicators_.Add(key.toStdString()));
        // Has to follow the add, because the watch looks at the last item of the set.
        WatchAddedIndicator(0, key.toStdString());
    });
    connect(mainLegend_, &chart::IndicatorLegend::VisibilityChanged, this,
            [this](const QString& id, bool on) { ApplyFromLegend(indicators_.SetVisible(id.toStdString(), on)); });
    connect(mainLegend_, &chart::IndicatorLegend::RemoveRequested, this,
            [this](const QString& id) { ApplyFromLegend(indicators_.Remove(id.toStdString())); });
    connect(mainLegend_, &chart::IndicatorLegend::SettingsRequested, this,
            [this](const QString& id) { OpenSettings(id.toStdString()); });
    // Every legend's auto-zoom switch acts on its own chart.
    const auto legends = AllLegends();
    const auto charts = AllCharts();
    for (std::size_t i = 0; i < legends.size(); ++i) {
        chart::IndicatorLegend* legend = legends[i];
        chart::FootprintChartControl* chart = charts[i];
        // The link goes both ways: the switch only asks, and the chart's own signal updates the
        // switch, so an auto-zoom changed in another way shows there too.
        connect(legend, &chart::IndicatorLegend::AutoZoomToggleRequested, chart, [chart] { chart->ToggleAutoZoom(); });
        connect(chart, &chart::FootprintChartControl::AutoZoomChanged, legend, [legend](bool on) { legend->ShowAutoZoom(on); });
        // Unlike the auto-zoom, this goes to the window and not to the legend's own chart, so any
        // legend's button does the same.
        connect(legend, &chart::IndicatorLegend::CrossTradingToggleRequested, this, [this] { ToggleCrossTrading(); });
    }
    RefreshCrossTradingButtons();
}

// Passes each chart's crosshair on to the others and leaves out the source: with three charts, one
// move makes two calls. The list of charts is copied into the handlers, so this has to run once
// all charts exist.
void ChartWindow::LinkCrosshairs() {
    const auto charts = AllCharts();
    for (chart::FootprintChartControl* source : charts)
        connect(source, &chart::FootprintChartControl::CrosshairMoved, this,
                [charts, source](chart::FootprintChartControl::Crosshair at) {
                    for (chart::FootprintChartControl* other : charts)
                        if (other != source) other->SetSyncedCrosshair(at);
                });
}

// Opens the settings of one indicator instance. An id that is no longer in the set, or a key the
// catalogue does not hold, opens nothing.
void ChartWindow::OpenSettings(const std::string& id) {
    const core::indicators::ActiveIndicator* instance = indicators_.Find(id);
    if (!instance) return;
    const core::indicators::Indicator* indicator = core::indicators::IndicatorCatalog::All()->Find(instance->Key);
    if (!indicator) return;
    auto* dialog = new indicators::IndicatorSettingsDialog(
        Q(indicator->Title()), instance->Settings, indicator->DefaultSettings(),
        [this, id](const core::indicators::IndicatorSettings& settings) {
            ApplyIndicators(indicators_.SetSettings(id, settings), false);  // a live preview saves nothing
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Saves the set as the last preview left it; the dialog's values are not passed again at this
    // point.
    connect(dialog, &QDialog::accepted, this, [this] { ApplyFromLegend(indicators_); });
    dialog->open();
}

// In the order of AllCharts, main chart first, because WirePanelSettings joins the two lists by
// index.
std::vector<chart::PanelSettingsButton*> ChartWindow::AllPanelSettings() const {
    std::vector<chart::PanelSettingsButton*> all{mainPanelSettings_};
    for (const chart::SidePane* pane : sidePanes_) all.push_back(pane->PanelSettings());
    return all;
}

void ChartWindow::WirePanelSettings() {
    const auto charts = AllCharts();
    const auto buttons = AllPanelSettings();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        chart::FootprintChartControl* chart = charts[i];
        // The button gets a function instead of a value, so it reads the chart's zoom at the
        // moment it needs it.
        buttons[i]->SetCurrentZoomSource([chart] { return chart->CaptureZoom().Zoom; });
        buttons[i]->SetNumbersNoteSource([chart] { return chart->NumbersNote(); });
    }
    // The inset belongs to the main chart, so its section is switched on for this button alone.
    mainPanelSettings_->SetLowerTimeframeSectionVisible(true);
    connect(mainPanelSettings_, &chart::PanelSettingsButton::LowerTimeframeWindowChanged, this, [this](bool on) {
        auto p = preferences_;
        p.LowerTimeframeWindow = on;
        SavePreferences(p);
    });
    connect(mainPanelSettings_, &chart::PanelSettingsButton::LowerTimeframeSizeChanged, this, [this](int width, int height) {
        auto p = preferences_;
        p.LowerTimeframeWidth = width;
        p.LowerTimeframeHeight = height;
        SavePreferences(p);
    });
    connect(mainPanelSettings_, &chart::PanelSettingsButton::NumbersMinZoomChanged, this, [this](double zoom) {
        auto p = preferences_;
        p.NumbersMinZoom = zoom;
        SavePreferences(p);
    });
    for (int i = 0; i < SidePaneCount; ++i)
        connect(Side(i)->PanelSettings(), &chart::PanelSettingsButton::NumbersMinZoomChanged, this,
                [this, i](double zoom) { SavePreferences(preferences_.WithNumbersMinZoomOfSide(PaneOf(i), zoom)); });
    RefreshPanelSettings();
}

// Writes the stored values back to the buttons after each save, so they also follow changes made
// elsewhere, such as in the preferences dialog.
void ChartWindow::RefreshPanelSettings() {
    if (!mainPanelSettings_) return;
    mainPanelSettings_->Show(preferences_.NumbersMinZoom);
    mainPanelSettings_->ShowLowerTimeframeWindow(preferences_.LowerTimeframeWindow);
    mainPanelSettings_->ShowLowerTimeframeSize(preferences_.LowerTimeframeWidth, preferences_.LowerTimeframeHeight);
    for (int i = 0; i < SidePaneCount; ++i)
        Side(i)->PanelSettings()->Show(preferences_.NumbersMinZoomOfSide(PaneOf(i)));
}

// Builds the inset even when the main timeframe has no lower one: it then gets the chart's own
// timeframe, and ApplyLowerTimeframeWindow keeps it off. This way the code that uses
// lowerTimeframe_ needs no null test.
void ChartWindow::BuildLowerTimeframeWindow() {
    const core::market::Timeframe* lower = core::market::LowerTimeframe::For(timeframe_);
    // In the main chart's layer, above the legend and below the loading shield: a layer as large as
    // the chart, in which the inset places itself.
    auto* layer = new QWidget();
    // The layer covers the whole chart, so without this it would swallow the chart's mouse events.
    // The attribute holds for its children too, the inset included.
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    lowerTimeframe_ = new chart::LowerTimeframeWindow(instrument_, lower ? *lower : timeframe_,
                                                      preferences_.RepaintIntervalMs, layer);
    lowerTimeframe_->SetSize(preferences_.LowerTimeframeWidth, preferences_.LowerTimeframeHeight);
    lowerTimeframe_->Chart()->SetTickStore(inputs_.TickStore);
    UseReplayAwareClock(lowerTimeframe_->Chart());  // its countdown reads the main chart's clock
    if (auto* grid = qobject_cast<QGridLayout*>(mainChart_->parentWidget()->layout())) {
        const auto [row, column] = ChartCell(*grid, mainChart_);
        // Added last, the layer lies on top, so BuildLegends has to run before this for the inset
        // to be above the legend; the shield is then raised over both.
        grid->addWidget(layer, row, column);
        mainShield_->raise();
    }
    mainChart_->SetInset(lowerTimeframe_);
    // The newest candle and the last price stay above the inset's rows, so that a bottom corner
    // takes it at its size.
    mainChart_->SetNewestCandleAbove(
        [inset = QPointer(lowerTimeframe_)](double width, double height, double oscillators) -> std::optional<double> {
            // Once the inset is gone the QPointer is null and the chart gets no limit, so the
            // chart may outlive it.
            return inset ? inset->ClearAbove(width, height, oscillators) : std::nullopt;
        });
    mainChart_->SetTradingLabelsGiveWayTo([inset = QPointer(lowerTimeframe_)]() -> std::optional<core::rendering::ScreenRect> {
        return inset ? inset->TradingLabelsGiveWayTo() : std::nullopt;
    });
    connect(mainChart_, &chart::FootprintChartControl::PanesChanged, lowerTimeframe_,
            [this](double, double oscillators) { lowerTimeframe_->FitPanes(oscillators); });
    // What the inset must not cover in each painted frame: the newest candle, the last price and
    // every text (the drawings' ones included) but the plot's own labels, which give way to it, and
    // the crosshair's tags, which follow the pointer over it. The bar timer counts where the frame
    // shows it: a frame prepared before the inset left its home still has it raised above the inset's
    // old place. The trading labels end left of the inset where it lies on the right side. A frame
    // prepared before a resize says nothing of the chart at its new size: its texts lie where the old
    // size put them, and the resize has asked for a frame of the new size.
    connect(mainChart_, &chart::FootprintChartControl::FramePainted, lowerTimeframe_, [this](double) {
        if (!lowerTimeframe_->IsOn() || !mainChart_->PaintedAtItsSize()) return;
        using Kind = core::rendering::FrameLabels::Kind;
        std::vector<core::rendering::ScreenRect> texts, trading;
        const core::rendering::FrameLabels labels = mainChart_->Renderer().LastLabels();
        // Sorts the frame's labels into two lists: trading labels, which have to end beside the
        // inset, and texts, which the inset has to avoid. The inset's own labels go into neither,
        // since counted as texts they would drive it away from its own place.
        for (const auto& label : labels.All())
            if (label.What == Kind::Trading) trading.push_back(label.Rect);
            else if (label.What != Kind::Plot && label.What != Kind::Inset && label.What != Kind::Crosshair)
                texts.push_back(label.Rect);
        lowerTimeframe_->KeepClearOf(std::move(texts), std::move(trading));
    });
    // The bar timer is placed with regard to the inset, so it is applied again once the inset has
    // settled somewhere.
    connect(lowerTimeframe_, &chart::LowerTimeframeWindow::Placed, this, [this] { ApplyBarTimer(); });
}

// Switches the inset on or off for the current timeframe and fills it from one of three sources:
// the trades a replay has played, the simulated market's candles, or incoming trades completed by
// recorded candles from the tick store. The counter goes up at each call, also when switching off,
// which makes a load still running for an earlier call drop its result.
void ChartWindow::ApplyLowerTimeframeWindow() {
    const int generation = ++*lowerTimeframeGeneration_;
    const core::market::Timeframe* lower = core::market::LowerTimeframe::For(timeframe_);
    if (!preferences_.LowerTimeframeWindow || !lower) {
        // Also taken when the main timeframe has no lower one, whatever the preference says. The
        // null engine takes the inset out of the group, so it no longer receives trades.
        lowerTimeframe_->SetOn(false);
        ApplyBarTimer();
        group_->SetLowerTimeframeEngine(nullptr);
        return;
    }
    lowerTimeframe_->SetOn(true);
    ApplyBarTimer();
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::shared_ptr<core::chart::ChartEngine> engine = lowerTimeframe_->Engine();
    // With six candles and a lower timeframe of 60 seconds, the span is 360 seconds.
    const auto span = std::chrono::seconds(LowerTimeframeCandles * lower->Seconds);
    // A replay's inset takes the trades the replay played, as the other charts did.
    if (replay_) {
        group_->SetLowerTimeframeEngine(engine);
        replay_->PlayInto(*engine, *lower, span);
        return;
    }
    // On simulated data the inset takes the market's candles, as the other charts do: once it
    // takes the trades, so that it misses none. The trades recorded in the tick store are another
    // source's: they stay out.
    if (CurrentSource() == feeds::ChartSource::Simulated) {
        group_->SetLowerTimeframeEngine(engine);
        // When the market cannot fill the chart, the engine is reset to the new instrument and
        // timeframe, so it does not keep the candles it had before.
        if (!simulated_->FillChart(*lower, LowerTimeframeCandles,
                                   [engine, timeframe = *lower](const core::market::Instrument& instrument,
                                                                std::vector<core::market::FootprintCandle> c) {
                                       engine->ResetWithHistory(instrument, timeframe, std::move(c));
                                   }))
            engine->Reset(instrument_, *lower);
        return;
    }
    // The engine starts empty and joins the group at once, so it takes new trades while the
    // recorded candles are still being read.
    engine->Reset(instrument_, *lower);
    group_->SetLowerTimeframeEngine(engine);
    if (!inputs_.TickStore) return;
    // Reading the store can be slow, so it runs off the UI thread. The thread is detached and may
    // outlive the window, so it captures its own values and not this.
    std::thread([store = inputs_.TickStore, instrument = instrument_, timeframe = *lower, now, span, engine, generation,
                 current = lowerTimeframeGeneration_] {
        try {
            auto candles = storage::FootprintCandleLoader::Load(*store, instrument, timeframe,
                                                                now - static_cast<double>(span.count()), now);
            // A result that another call has overtaken is dropped: if this load started as number
            // 4 and the counter now says 5, its candles may belong to another symbol or timeframe.
            if (!candles.empty() && *current == generation) engine->PostRecordedCandles(std::move(candles));
        } catch (...) {
            // No recorded lower-timeframe candles, then.
        }
    }).detach();
}

// Listens to every engine of the window. The position in this list, 0 for the main chart and then
// the panes, is the chart number that ReportIndicatorFailure receives.
void ChartWindow::FollowIndicatorFailures() {
    std::vector<std::shared_ptr<core::chart::ChartEngine>> engines{mainEngine_};
    for (const chart::SidePane* pane : sidePanes_) engines.push_back(pane->Engine());
    for (std::size_t chart = 0; chart < engines.size(); ++chart)
        // Raised on the engine's worker, once per failing computation; the window hears it on the
        // UI thread (a window already gone drops it).
        indicatorFailures_.emplace_back(engines[chart]->IndicatorFailed.connect(
            [this, chart](const std::string& id, std::exception_ptr error) {
                QMetaObject::invokeMethod(
                    this, [this, chart, id, error] { ReportIndicatorFailure(static_cast<int>(chart), id, error); },
                    Qt::QueuedConnection);
            }));
}

void ChartWindow::ReportIndicatorFailure(int chart, const std::string& id, const std::exception_ptr& error) {
    const core::indicators::ActiveIndicators& set = chart == 0 ? indicators_ : Side(chart - 1)->Indicators();
    // The report arrives queued, so the indicator may have been removed in the meantime. The id is
    // then tried as a catalogue key, and if that finds nothing either, the id itself serves as the
    // title.
    const core::indicators::ActiveIndicator* instance = set.Find(id);
    const core::indicators::Indicator* indicator =
        core::indicators::IndicatorCatalog::All()->Find(instance ? instance->Key : id);
    const std::string title = indicator ? std::string(indicator->Title()) : id;
    const std::string message = core::common::ExceptionMessage(error);
    // The same failure again and again is logged at its 1st, 100th, 200th … occurrence.
    core::common::RepeatedErrorThrottle::Registration seen{1, true};
    // If registering throws, the initial values stand, a first occurrence that is to be reported,
    // so the failure is still logged.
    try {
        seen = core::common::AppLog::Throttle().Register(error);
    } catch (...) {
    }
    if (seen.Report)
        core::common::AppLog::Error("Indicador " + title + " (" + id + ") de " + instrument_.Symbol +
                                        ": no se pudo calcular" +
                                        (seen.Count >= 2 ? " (ocurrencia " + std::to_string(seen.Count) + ")" : ""),
                                    error);
    // Outside the throttle: the log skips repeats, while the user sees a notice for each report.
    ShowNotice(Q("El indicador " + title + " no se pudo calcular: " + message));
}

namespace {

// Drawn from elsewhere than its overlay: the engine's pattern results, the journal, the gamma
// feed, the chart's clock.
bool DrawnApartFromOverlay(std::string_view key) {
    using namespace core::indicators;
    // For these indicators an empty overlay does not mean that nothing is drawn, so
    // WatchAddedIndicator leaves them out and no misleading notice appears.
    return key == CrtIndicator::IndicatorKey || key == TradesOnChartIndicator::IndicatorKey ||
           key == GammaLevelsIndicator::IndicatorKey || key == BarTimerIndicator::IndicatorKey;
}

}  // namespace

// Starts a watch on an indicator that was just added, so that CheckAddedIndicators can tell the
// user why nothing appears on the chart. Call it directly after the add, before the set changes
// again.
void ChartWindow::WatchAddedIndicator(int chart, std::string_view key) {
    const core::indicators::ActiveIndicators& set = chart == 0 ? indicators_ : Side(chart - 1)->Indicators();
    if (set.Items().empty()) return;
    const core::indicators::ActiveIndicator& added = set.Items().back();  // an add appends
    // The last item has another key when the add did not take place, for instance because the set
    // refused it; there is nothing to watch then.
    if (added.Key != key || !added.Visible || DrawnApartFromOverlay(key)) return;
    // A snapshot holds one overlay for each visible indicator, in the order of the set, so the new
    // one is expected last: with four visible, it is index 3 of a list of 4.
    const auto overlays = static_cast<std::size_t>(
        std::count_if(set.Items().begin(), set.Items().end(), [](const auto& item) { return item.Visible; }));
    // The watch ends after 30 seconds, so a chart that gets no candles does not keep it for good.
    addedIndicators_.push_back({chart, added.Id(), overlays - 1, overlays, std::chrono::steady_clock::now() + std::chrono::seconds(30)});
}

// Goes through the open watches and is meant to be called repeatedly. Returning true drops a
// watch, because it is settled or pointless; returning false keeps it for the next call. A notice
// appears only when the computed overlay turns out empty.
void ChartWindow::CheckAddedIndicators() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(addedIndicators_, [&](const AddedIndicator& watch) {
        const core::indicators::ActiveIndicators& set = watch.Chart == 0 ? indicators_ : Side(watch.Chart - 1)->Indicators();
        const core::indicators::ActiveIndicator* instance = set.Find(watch.Id);
        // Removed by the user or out of time: the watch ends without a notice.
        if (!instance || now > watch.Until) return true;
        const chart::LoadingShield* shield = watch.Chart == 0 ? mainShield_ : Side(watch.Chart - 1)->Shield();
        const auto& engine = watch.Chart == 0 ? mainEngine_ : Side(watch.Chart - 1)->Engine();
        // The overlay can be judged only when the snapshot was computed with the new set. The
        // count is compared first, which also keeps the index in range, and then the key, as a set
        // changed since could have the same count with another indicator in that place.
        const core::chart::ChartEngine::SnapshotPtr snapshot = engine->Latest();
        // Not yet computed with it, or the chart's candles still coming.
        if ((shield && shield->isVisible()) || !snapshot || snapshot->Candles.Count() == 0 || !snapshot->Overlays ||
            snapshot->Overlays->size() != watch.Overlays || (*snapshot->Overlays)[watch.Overlay].Key != instance->Key)
            return false;
        const auto& overlay = (*snapshot->Overlays)[watch.Overlay];
        // Anything in the closed or the live part means that the indicator draws, so no
        // explanation is needed.
        if (!overlay.Closed.IsEmpty() || !overlay.Live.IsEmpty()) return true;
        const core::indicators::Indicator* indicator = core::indicators::IndicatorCatalog::All()->Find(instance->Key);
        if (!indicator) return true;
        // The indicator may name its own reason, judged from the HUD data, if there is any, and
        // its settings; without one the general text is used.
        const std::optional<std::string> hidden =
            indicator->HiddenBecause(snapshot->Hud ? &*snapshot->Hud : nullptr, instance->Settings);
        ShowNotice(Q(std::string(indicator->Title()) + ": " +
                     hidden.value_or("no hay nada que marcar en las velas cargadas; se dibujará cuando lo haya")));
        return true;
    });
}

// Applies and saves a set changed through the legend. A failed save is logged and shown here,
// because the callers are Qt slots, which an exception must not leave.
void ChartWindow::ApplyFromLegend(core::indicators::ActiveIndicators set) {
    try {
        ApplyIndicators(std::move(set), true);
    } catch (const std::exception& e) {
        core::common::AppLog::Error("No se pudieron guardar los indicadores", std::current_exception());
        ShowNotice(QStringLiteral("No se pudieron guardar los indicadores: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace vc::app
