// The chart window's timeframe chips and side-pane headers: the three chip rows and their
// favourite lists, each side pane's caption, "Auto" button and history selector, and following or
// pinning the side panes' timeframes.

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "App/Chart/AutoFollowButton.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/LowerTimeframeWindow.h"
#include "Core/Market/LowerTimeframe.h"
#include "Storage/FootprintCandleLoader.h"
#include "Storage/TickStore.h"
#include <chrono>
#include <thread>
#include "App/Chart/PanelSettingsButton.h"
#include "Core/Common/AppLog.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorMap.h"
#include "App/Chart/TimeframeChips.h"
#include "App/Indicators/IndicatorSettingsDialog.h"
#include <QDialog>
#include "App/ChartWindow.h"
#include "Core/Chart/ChartGroup.h"
#include "Core/Chart/SidePaneFollow.h"
#include "Core/Market/HistoryDaysChoices.h"
#include "Core/Market/Timeframes.h"
#include "Core/Settings/QuickTimeframes.h"

namespace vc::app {

using core::market::Timeframes;
using core::settings::QuickTimeframes;
using core::settings::SidePane;

namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Index 0 is the top pane and any other index maps to the bottom one.
SidePane PaneOf(int pane) { return pane == 0 ? SidePane::Top : SidePane::Bottom; }

}  // namespace

// Adds one entry to each of the parallel lists of captions, chips, Auto buttons, gears and history
// selectors. Other methods index those lists by pane number, so the panes must be built in order:
// pane 0 first, then pane 1. The history selector is left empty here and
// RefreshSideHistorySelector fills it.
QWidget* ChartWindow::BuildSidePane(int pane, QWidget* chartLayer) {
    auto* frame = new QFrame();
    frame->setObjectName(QStringLiteral("sidePane"));
    frame->setStyleSheet(QStringLiteral("#sidePane { border: 1px solid #2a2f38; }"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* header = new QWidget();
    // A narrow pane squeezes its header rather than widening the window.
    header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* caption = new QLabel(Q(instrument_.Symbol));
    caption->setObjectName(QStringLiteral("sideCaption"));
    caption->setStyleSheet(QStringLiteral("color: #f2cc60; font-size: 16px; font-weight: 700; margin: 3px 10px;"));
    row->addWidget(caption, 0, Qt::AlignVCenter);
    auto* chips = new chart::TimeframeChips();
    row->addSpacing(4);
    row->addWidget(chips, 0, Qt::AlignVCenter);
    auto* follow = new chart::AutoFollowButton();
    row->addSpacing(6);
    row->addWidget(follow, 0, Qt::AlignVCenter);
    auto* gear = new chart::PanelSettingsButton();
    row->addSpacing(6);
    row->addWidget(gear, 0, Qt::AlignVCenter);
    sidePanelSettings_.push_back(gear);
    // The stretch takes the spare width, which pushes the history selector to the right end of the
    // header.
    row->addStretch(1);
    auto* history = new QComboBox();
    history->setObjectName(QStringLiteral("sideHistorySelector"));
    history->setMinimumWidth(100);
    history->setStyleSheet(QStringLiteral("QComboBox { font-size: 11px; padding: 1px 6px; }"));
    history->setToolTip(QStringLiteral("Días de histórico de este gráfico"));
    row->addWidget(history, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    column->addWidget(header);
    // The stretch factor of 1 gives the chart the height that the header leaves.
    column->addWidget(chartLayer, 1);

    sideCaptions_.push_back(caption);
    sideChips_.push_back(chips);
    autoFollow_.push_back(follow);
    sideHistorySelectors_.push_back(history);
    // The pane number is captured so that one handler serves both selectors. Filling a selector
    // from code raises this signal too; suppressSideHistorySelection_ tells the two cases apart.
    connect(history, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this, pane](int index) { OnSideHistorySelected(pane, index); });
    return frame;
}

// Must run once the main chip row and the side panes exist, as it indexes sideChips_ and
// autoFollow_ for each pane. A chosen chip changes a timeframe, while adding or removing one edits
// the stored list and goes through SavePreferences. Codes that the timeframe table doesn't know
// are ignored.
void ChartWindow::WireTimeframeChips() {
    connect(mainChips_, &chart::TimeframeChips::Chosen, this, [this](const QString& code) {
        // Must come before the selector changes the timeframe. An empty stored list stands for a
        // default worked out from the current timeframe, so without this the row could be rebuilt
        // around the new timeframe right after the click.
        FreezeQuickTimeframes(timeframe_);
        // The main chart changes through its selector, so a chip click takes the same path as a
        // choice in the list. findData gives -1 for an unknown code, and then nothing changes.
        const int index = timeframeSelector_->findData(code);
        if (index >= 0) timeframeSelector_->setCurrentIndex(index);
    });
    connect(mainChips_, &chart::TimeframeChips::AddRequested, this, [this](const QString& code) {
        if (const auto* t = Timeframes::Find(code.toStdString())) {
            auto p = preferences_;
            // The timeframe on screen goes along with the stored list, which may still be empty.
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
    for (int i = 0; i < SidePaneCount; ++i) {
        auto* chips = sideChips_[static_cast<std::size_t>(i)];
        connect(chips, &chart::TimeframeChips::Chosen, this, [this, i](const QString& code) {
            if (const auto* t = Timeframes::Find(code.toStdString())) ChooseSideTimeframe(i, *t);
        });
        connect(chips, &chart::TimeframeChips::AddRequested, this, [this, i](const QString& code) {
            const auto* t = Timeframes::Find(code.toStdString());
            if (!t) return;
            // Looked up at the click, because a pane that follows the main chart has a timeframe
            // that depends on timeframe_ at that moment.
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
        connect(autoFollow_[static_cast<std::size_t>(i)], &chart::AutoFollowButton::Toggled, this,
                [this, i](bool on) { SetSideAutoFollow(i, on); });
    }
}

// Resolve turns the stored text into the chips to show, and the rest of the timeframe table is
// offered for adding. Timeframes are matched by code: with a table of A, B and C and a row showing
// B, the list to add holds A and C, in table order.
void ChartWindow::ShowChips(chart::TimeframeChips* row, const std::string& stored, const core::market::Timeframe& current) {
    const QuickTimeframes::List shown = QuickTimeframes::Resolve(stored, current);
    QuickTimeframes::List addable;
    for (const auto* t : Timeframes::Table)
        if (std::none_of(shown.begin(), shown.end(), [t](const auto* s) { return s->Code == t->Code; })) addable.push_back(t);
    row->Show(shown, current, addable);
}

// Redraws the three rows from the preferences and the group, so call it after a change to either.
// Before the main row is built it does nothing.
void ChartWindow::RefreshTimeframeChips() {
    if (!mainChips_) return;
    ShowChips(mainChips_, preferences_.QuickTimeframes, timeframe_);
    const auto sides = group_->SideTimeframesFor(timeframe_);
    for (int i = 0; i < SidePaneCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        ShowChips(sideChips_[index], preferences_.QuickTimeframesOfSide(PaneOf(i)), sides[index]);
        // The button shows on while the pane follows the main chart, which is the opposite of
        // having a timeframe chosen by hand.
        autoFollow_[index]->Show(!group_->IsSideTimeframeChosen(i));
    }
}

// Turns the implied default row into an explicit list. A list that already has content is kept.
// This changes just the copy in memory; the next SavePreferences writes it to the store.
void ChartWindow::FreezeQuickTimeframes(const core::market::Timeframe& current) {
    if (!preferences_.QuickTimeframes.empty()) return;
    preferences_.QuickTimeframes = QuickTimeframes::Serialize(QuickTimeframes::Default(current));
}

// The same step for one side pane, whose list is read and replaced through the preferences'
// per-side methods.
void ChartWindow::FreezeSideQuickTimeframes(int pane, const core::market::Timeframe& current) {
    if (!preferences_.QuickTimeframesOfSide(PaneOf(pane)).empty()) return;
    preferences_ = preferences_.WithQuickTimeframesOfSide(PaneOf(pane), QuickTimeframes::Serialize(QuickTimeframes::Default(current)));
}

// The row is frozen with the timeframe the pane still shows, so this has to come before Choose
// changes it. The pane reloads when Choose returns true; the chips are refreshed in both cases,
// since the Auto button may have to change even when the timeframe doesn't.
void ChartWindow::ChooseSideTimeframe(int pane, const core::market::Timeframe& chosen) {
    FreezeSideQuickTimeframes(pane, group_->SideTimeframe(pane, timeframe_));
    if (core::chart::SidePaneFollow::Choose(*group_, pane, timeframe_, chosen)) ReloadSidePane(pane);
    RefreshTimeframeChips();
}

// Reloads just when the call returns true, because a reload restarts the feed of the whole window
// and not of this pane alone.
void ChartWindow::SetSideAutoFollow(int pane, bool on) {
    if (core::chart::SidePaneFollow::SetAutoFollow(*group_, pane, timeframe_, on)) ReloadSidePane(pane);
    RefreshTimeframeChips();
}

// Call it after the group has the pane's new timeframe. The order matters: the history length goes
// back to that timeframe's default first, because the selector is rebuilt from it, and the group
// gets it before the feed restarts. A length the user picked for the earlier timeframe is dropped.
void ChartWindow::ReloadSidePane(int pane) {
    const auto index = static_cast<std::size_t>(pane);
    const auto side = group_->SideTimeframe(pane, timeframe_);
    sideHistoryDays_[index] = side.DefaultHistoryDays;
    group_->SetSideHistoryDays(pane, sideHistoryDays_[index]);
    RefreshSideHistorySelector(pane);
    ConfigureSideGamma(pane);
    RestartFeed();
    UpdateTitle();
    UpdateSideCaptions();
}

void ChartWindow::UpdateSideCaptions() {
    for (QLabel* caption : sideCaptions_) caption->setText(Q(instrument_.Symbol));
}

// Rebuilds the list for the pane's current timeframe and selects the length in use. A pane whose
// selector isn't built yet is skipped.
void ChartWindow::RefreshSideHistorySelector(int pane) {
    const auto index = static_cast<std::size_t>(pane);
    if (index >= sideHistorySelectors_.size()) return;
    QComboBox* selector = sideHistorySelectors_[index];
    const auto side = group_->SideTimeframe(pane, timeframe_);
    const int days = sideHistoryDays_[index];
    // clear, addItem and setCurrentIndex can each raise currentIndexChanged. Without the flag
    // OnSideHistorySelected would take those passing selections for the user's and restart the
    // feed.
    suppressSideHistorySelection_ = true;
    selector->clear();
    const auto choices = core::market::HistoryDaysChoices::For(side, days);
    // The number of days travels as item data, and OnSideHistorySelected reads it back from there
    // rather than from the text.
    for (int d : choices) selector->addItem(QString::fromStdString(Timeframes::DescribeHistoryDays(d)), d);
    // Items were added in the order of choices, so a position in one is an index in the other.
    // With choices 1, 5 and 10 and 5 days in use, the index is 1.
    selector->setCurrentIndex(static_cast<int>(std::find(choices.begin(), choices.end(), days) - choices.begin()));
    suppressSideHistorySelection_ = false;
}

// Runs for the user's choices and for changes made by code. Changes under the suppress flag, an
// index of -1 from an empty selector, and the length already in use all stop here, since each
// restart reloads the data of the whole window.
void ChartWindow::OnSideHistorySelected(int pane, int index) {
    if (suppressSideHistorySelection_ || index < 0) return;
    const auto i = static_cast<std::size_t>(pane);
    const int days = sideHistorySelectors_[i]->itemData(index).toInt();
    // Item data that is missing or not a number converts to 0, which this also rejects.
    if (days <= 0 || days == sideHistoryDays_[i]) return;
    sideHistoryDays_[i] = days;
    // The group needs the new length before the feed restarts and asks for history.
    group_->SetSideHistoryDays(pane, days);
    RestartFeed();
}

// The main legend comes first and the side legends follow in pane order.
std::vector<chart::IndicatorLegend*> ChartWindow::AllLegends() const {
    std::vector<chart::IndicatorLegend*> all{mainLegend_};
    all.insert(all.end(), sideLegends_.begin(), sideLegends_.end());
    return all;
}

// Relies on AllCharts giving the main chart first and then the side charts in pane order: index 0
// becomes pane -1, index 2 becomes pane 1. The side legends are appended in that same order, so a
// pane number also indexes sideLegends_. The shields must exist already, as they are raised here.
void ChartWindow::BuildLegends() {
    const auto charts = AllCharts();
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const int pane = static_cast<int>(i) - 1;  // -1: the main chart
        auto* legend = new chart::IndicatorLegend();
        chart::FootprintChartControl* chart = charts[i];
        // Over the chart's top-left corner, under the loading shield.
        if (auto* grid = qobject_cast<QGridLayout*>(chart->parentWidget()->layout())) {
            auto* holder = new QWidget();
            holder->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            auto* place = new QVBoxLayout(holder);
            place->setContentsMargins(8, 24, 8, 8);
            place->addWidget(legend, 0, Qt::AlignLeft | Qt::AlignTop);
            // Keeps the holder no larger than the legend needs, so that it doesn't cover the rest
            // of the chart and take its mouse events.
            holder->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
            grid->addWidget(holder, 0, 0, Qt::AlignLeft | Qt::AlignTop);
            (pane < 0 ? static_cast<QWidget*>(mainShield_) : sideShields_[static_cast<std::size_t>(pane)])->raise();
        }
        // Builds the catalog anew on each call, so whether an indicator can still be added
        // reflects the pane's set at that moment.
        legend->SetCatalogSource([this, pane] {
            const auto& list = pane < 0 ? indicators_ : sideIndicators_[static_cast<std::size_t>(pane)];
            std::vector<chart::IndicatorLegend::CatalogItem> items;
            for (const auto& indicator : *core::indicators::IndicatorCatalog::All())
                items.push_back({std::string(indicator->Key()), std::string(indicator->Title()), list.CanAdd(indicator->Key())});
            return items;
        });
        // Finds the pane's set each time it is called instead of keeping a reference, because each
        // edit replaces the set. Add, SetVisible and Remove work on a const set and return a
        // changed one, which takes effect through ApplyFromLegend.
        const auto list = [this, pane]() -> const core::indicators::ActiveIndicators& {
            return pane < 0 ? indicators_ : sideIndicators_[static_cast<std::size_t>(pane)];
        };
        connect(legend, &chart::IndicatorLegend::AddRequested, this,
                [this, pane, list](const QString& key) { ApplyFromLegend(pane, list().Add(key.toStdString())); });
        connect(legend, &chart::IndicatorLegend::VisibilityChanged, this, [this, pane, list](const QString& id, bool on) {
            ApplyFromLegend(pane, list().SetVisible(id.toStdString(), on));
        });
        connect(legend, &chart::IndicatorLegend::RemoveRequested, this,
                [this, pane, list](const QString& id) { ApplyFromLegend(pane, list().Remove(id.toStdString())); });
        connect(legend, &chart::IndicatorLegend::SettingsRequested, this,
                [this, pane](const QString& id) { OpenSettings(pane, id.toStdString()); });
        // The legend just asks. The chart toggles and reports back through AutoZoomChanged, so the
        // legend also follows auto-zoom changes that start in the chart.
        connect(legend, &chart::IndicatorLegend::AutoZoomToggleRequested, chart, [chart] { chart->ToggleAutoZoom(); });
        connect(chart, &chart::FootprintChartControl::AutoZoomChanged, legend, [legend](bool on) { legend->ShowAutoZoom(on); });
        if (pane < 0) mainLegend_ = legend;
        else sideLegends_.push_back(legend);
    }
}

// Opens the settings of one indicator, where id names the instance and its Key leads to the
// catalog entry. If either is gone, nothing opens. Changes are applied live without saving, and
// accepting the dialog saves them.
void ChartWindow::OpenSettings(int pane, const std::string& id) {
    const auto& list = pane < 0 ? indicators_ : sideIndicators_.at(static_cast<std::size_t>(pane));
    const core::indicators::ActiveIndicator* instance = list.Find(id);
    if (!instance) return;
    const core::indicators::Indicator* indicator = core::indicators::IndicatorCatalog::All()->Find(instance->Key);
    if (!indicator) return;
    // Sends a set to the main chart or a side pane; the flag decides whether it is also saved. It
    // captures the pane number and not the set.
    const auto apply = [this, pane](core::indicators::ActiveIndicators set, bool save) {
        if (pane < 0) ApplyIndicators(std::move(set), save);
        else ApplySideIndicators(pane, std::move(set), save);
    };
    auto* dialog = new indicators::IndicatorSettingsDialog(
        Q(indicator->Title()), instance->Settings, indicator->DefaultSettings(),
        [this, pane, id, apply](const core::indicators::IndicatorSettings& settings) {
            // Read again for each preview, since the one before it replaced the set. The instance
            // pointer found above may no longer be valid by then, so the lambda keeps the id
            // instead.
            const auto& current = pane < 0 ? indicators_ : sideIndicators_.at(static_cast<std::size_t>(pane));
            apply(current.SetSettings(id, settings), false);  // a live preview saves nothing
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The previews have already put the new settings into the active set, so accepting applies
    // that same set again, this time with saving on and with errors reported by ApplyFromLegend.
    connect(dialog, &QDialog::accepted, this, [this, pane] {
        ApplyFromLegend(pane, pane < 0 ? indicators_ : sideIndicators_.at(static_cast<std::size_t>(pane)));
    });
    dialog->open();
}

// The order, main button first and then the panes, must match AllCharts, because WirePanelSettings
// pairs the two lists by index.
std::vector<chart::PanelSettingsButton*> ChartWindow::AllPanelSettings() const {
    std::vector<chart::PanelSettingsButton*> all{mainPanelSettings_};
    all.insert(all.end(), sidePanelSettings_.begin(), sidePanelSettings_.end());
    return all;
}

// Call it after the gears and the charts exist. Each change copies the preferences, sets the
// fields concerned and goes through SavePreferences, so it is stored and applied in one step.
void ChartWindow::WirePanelSettings() {
    const auto charts = AllCharts();
    const auto buttons = AllPanelSettings();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        chart::FootprintChartControl* chart = charts[i];
        // The button gets a function rather than a value, so it reads the chart's zoom at the time
        // it needs it.
        buttons[i]->SetCurrentZoomSource([chart] { return chart->CaptureZoom().Zoom; });
    }
    // The lower-timeframe settings belong to the main chart, so its button alone has this section
    // turned on and its signals connected.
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
        connect(sidePanelSettings_[static_cast<std::size_t>(i)], &chart::PanelSettingsButton::NumbersMinZoomChanged, this,
                [this, i](double zoom) { SavePreferences(preferences_.WithNumbersMinZoomOfSide(PaneOf(i), zoom)); });
    // Gives the buttons their starting values from the loaded preferences.
    RefreshPanelSettings();
}

// Copies the preferences into the buttons. It returns early while the main button doesn't exist,
// so it can be called during construction.
void ChartWindow::RefreshPanelSettings() {
    if (!mainPanelSettings_) return;
    mainPanelSettings_->Show(preferences_.NumbersMinZoom);
    mainPanelSettings_->ShowLowerTimeframeWindow(preferences_.LowerTimeframeWindow);
    mainPanelSettings_->ShowLowerTimeframeSize(preferences_.LowerTimeframeWidth, preferences_.LowerTimeframeHeight);
    for (int i = 0; i < SidePaneCount; ++i)
        sidePanelSettings_[static_cast<std::size_t>(i)]->Show(preferences_.NumbersMinZoomOfSide(PaneOf(i)));
}

// Builds the window once and leaves showing or hiding it to ApplyLowerTimeframeWindow. The main
// chart and its shield must exist first. When the current timeframe has no lower one, the main
// timeframe fills the constructor's argument.
void ChartWindow::BuildLowerTimeframeWindow() {
    const core::market::Timeframe* lower = core::market::LowerTimeframe::For(timeframe_);
    lowerTimeframe_ = new chart::LowerTimeframeWindow(instrument_, lower ? *lower : timeframe_, preferences_.RepaintIntervalMs);
    lowerTimeframe_->SetSize(preferences_.LowerTimeframeWidth, preferences_.LowerTimeframeHeight);
    lowerTimeframe_->Chart()->SetTickStore(inputs_.TickStore);
    // In the main chart's layer, above the legend and below the loading shield.
    if (auto* grid = qobject_cast<QGridLayout*>(mainChart_->parentWidget()->layout())) {
        auto* holder = new QWidget();
        // Mouse events pass through the holder and what it contains, so the main chart can still
        // be dragged and zoomed underneath.
        holder->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* place = new QVBoxLayout(holder);
        place->setContentsMargins(0, 0, chart::LowerTimeframeWindow::RightMargin, chart::LowerTimeframeWindow::BottomMargin);
        place->addWidget(lowerTimeframe_, 0, Qt::AlignRight | Qt::AlignBottom);
        grid->addWidget(holder, 0, 0, Qt::AlignRight | Qt::AlignBottom);
        // The holder was added last and would otherwise lie above the loading shield.
        mainShield_->raise();
    }
}

// Call it when the preference, the instrument or the timeframe changes. It shows or hides the
// window, points its engine at the lower timeframe and then loads the latest recorded candles in
// the background.
void ChartWindow::ApplyLowerTimeframeWindow() {
    // Raised before anything else, even when the window is being hidden, so that loads still
    // running become outdated. A load started as number 3 finds 4 here when it ends and drops its
    // candles.
    const int generation = ++*lowerTimeframeGeneration_;
    const core::market::Timeframe* lower = core::market::LowerTimeframe::For(timeframe_);
    if (!preferences_.LowerTimeframeWindow || !lower) {
        lowerTimeframe_->hide();
        ApplyBarTimer();
        // Detaches the engine from the group while the window is hidden.
        group_->SetLowerTimeframeEngine(nullptr);
        return;
    }
    lowerTimeframe_->show();
    ApplyBarTimer();
    // Unix time in seconds, taken here and not in the thread, so that the range ends at the moment
    // of the switch.
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::shared_ptr<core::chart::ChartEngine> engine = lowerTimeframe_->Engine();
    // Reset comes before the engine is handed to the group, which then receives it already set to
    // the new instrument and timeframe.
    engine->Reset(instrument_, *lower);
    group_->SetLowerTimeframeEngine(engine);
    if (!inputs_.TickStore) return;
    // Reads the store off the UI thread. The thread is detached and may outlast the window, so it
    // captures no this: it holds a shared pointer to the engine and its own copies of the other
    // values.
    std::thread([store = inputs_.TickStore, instrument = instrument_, timeframe = *lower, now, engine, generation,
                 current = lowerTimeframeGeneration_] {
        // An exception that left the thread's function would end the program, so any failure is
        // caught, and the window then starts without recorded candles.
        try {
            // The range covers the last six candle lengths: for a 60-second timeframe, from 360
            // seconds ago until now.
            auto candles = storage::FootprintCandleLoader::Load(*store, instrument, timeframe, now - 6.0 * timeframe.Seconds, now);
            if (!candles.empty() && *current == generation) engine->PostRecordedCandles(std::move(candles));
        } catch (...) {
            // No recorded lower-timeframe candles, then.
        }
    }).detach();
}

// Applies and saves a set, and turns a failure into a log entry and a notice so that the exception
// doesn't travel through Qt's signal delivery. The set is taken by value because callers may pass
// the active set itself, which is replaced while this runs.
void ChartWindow::ApplyFromLegend(int pane, core::indicators::ActiveIndicators set) {
    try {
        if (pane < 0) ApplyIndicators(std::move(set), true);
        else ApplySideIndicators(pane, std::move(set), true);
    } catch (const std::exception& e) {
        core::common::AppLog::Error("No se pudieron guardar los indicadores", std::current_exception());
        ShowNotice(QStringLiteral("No se pudieron guardar los indicadores: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace vc::app
