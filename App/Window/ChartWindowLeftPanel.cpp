// The main window's left panel host (the panel, its resize strip and its show/hide tab at the left
// of the content) and the amount-hiding button beside the menu.

#include <algorithm>

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QSplitter>

#include "App/AutoStrategies/HedgeTab.h"
#include "App/Chart/ChartRepaintReasons.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Window/ChartWindow.h"
#include "App/Copy/CopyGroupsTab.h"
#include "App/Window/HideAmountsButton.h"
#include "App/Panel/LeftPanel.h"
#include "App/Panel/PanelTabs.h"
#include "App/Panel/LeftPanelEdge.h"
#include "App/Panel/QuotesTab.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Chart/ChartEngine.h"

namespace vc::app {

// Builds and drives the main window's left panel in two stages: the tab widgets are made first and
// parked in leftTabs_, then moved into the panel together with the services it shows. The saved
// width, visibility and tab are restored at the end of the second stage. Calendar filters travel
// both ways: the preferences set them on the panel, and its change signals go through
// SavePreferences. The later methods test leftPanel_, because a window without the panel still
// runs them.
bool ChartWindow::HasLeftPanel() const { return inputs_.IsMain && inputs_.Ibkr && mainPanel_; }

void ChartWindow::BuildLeftPanelTabs() {
    if (!HasLeftPanel()) return;
    leftTabs_ = std::make_unique<panel::LeftPanelInputs>();
    panel::LeftPanelInputs& in = *leftTabs_;
    // The tab works on the manager that BuildHedge makes, so BuildHedge has to run first;
    // otherwise the panel gets no strategies tab.
    if (hedge_) in.StrategiesTab = new autostrategies::HedgeTab(*hedge_);
    if (inputs_.Destinations) in.CopyGroupsTab = new copy::CopyGroupsTab(*inputs_.Destinations);
    if (inputs_.Quotes) {
        auto* watchlist = new panel::QuotesTab(*inputs_.Quotes);
        // A click on a row (off its day line) shows that symbol in this window.
        connect(watchlist, &panel::QuotesTab::SymbolRequested, this,
                [this](const QString& symbol) { ShowSymbol(symbol.toStdString()); });
        in.Watchlist = watchlist;
    }
    // Kept by the window until the panel takes them.
    for (QWidget* tab : {in.StrategiesTab, in.CopyGroupsTab, in.Watchlist})
        if (tab) {
            // As children of the window they are deleted with it if no panel ever takes them;
            // hidden, because they would otherwise show with the window outside any layout.
            tab->setParent(this);
            tab->hide();
        }
}

void ChartWindow::BuildLeftPanel() {
    if (!HasLeftPanel()) return;
    if (!leftTabs_) BuildLeftPanelTabs();
    // std::exchange leaves leftTabs_ null while the temporary keeps the inputs alive for the move,
    // so the tabs are handed over only once.
    panel::LeftPanelInputs in = std::move(*std::exchange(leftTabs_, nullptr));
    in.Ibkr = inputs_.Ibkr;
    in.Trading = mainPanel_;
    in.LatestSnapshot = [engine = mainEngine_] { return engine->Latest(); };
    in.Alerts = inputs_.Alerts;
    in.Destinations = inputs_.Destinations;
    in.Rithmic = inputs_.Rithmic;
    in.Journal = inputs_.Journal;
    in.Calendar = macroCalendar_;
    leftPanel_ = new panel::LeftPanel(std::move(in), contentRow_->parentWidget());
    leftPanel_->setObjectName(QStringLiteral("leftPanel"));
    leftHandle_ = new panel::LeftPanelHandle([this](int x) { DragLeftPanelEdge(x); }, [this] { ToggleLeftPanel(); });
    leftTab_ = new panel::LeftPanelTab([this] { ToggleLeftPanel(); });

    // The panel, the strip and the tab, from the left edge, before the chart area.
    contentRow_->insertWidget(0, leftPanel_);
    contentRow_->insertWidget(1, leftHandle_);
    contentRow_->insertWidget(2, leftTab_, 0, Qt::AlignVCenter);

    // The calendar filters are preferences.
    leftPanel_->SetHighImpactOnly(preferences_.MacroCalendarHighImpactOnly);
    leftPanel_->SetShowPast(preferences_.MacroCalendarShowPast);
    leftPanel_->SetUnitedStatesOnly(preferences_.MacroCalendarUnitedStatesOnly);
    // Connected after the filters were set above, so restoring them cannot start a save.
    leftPanel_->HighImpactOnlyChanged.connect([this](bool on) {
        auto p = preferences_;
        p.MacroCalendarHighImpactOnly = on;
        SavePreferences(std::move(p));
    });
    leftPanel_->ShowPastChanged.connect([this](bool on) {
        auto p = preferences_;
        p.MacroCalendarShowPast = on;
        SavePreferences(std::move(p));
    });
    leftPanel_->UnitedStatesOnlyChanged.connect([this](bool on) {
        auto p = preferences_;
        p.MacroCalendarUnitedStatesOnly = on;
        SavePreferences(std::move(p));
    });

    const auto& saved = inputs_.Layout;
    // A saved width of 0 or less counts as no choice and leaves the panel its own width; a
    // positive one is clamped to the limits that also hold for dragging.
    leftPanelWidthChosen_ = saved && saved->LeftPanelWidth > 0;
    if (leftPanelWidthChosen_)
        leftPanel_->setFixedWidth(static_cast<int>(
            std::clamp(saved->LeftPanelWidth, double(LeftPanelMinWidth), double(LeftPanelMaxWidth))));
    SetLeftPanelVisible(saved ? saved->LeftPanelVisible : true);
    if (saved && !saved->LeftPanelTab.empty()) {
        // The tab is matched by its header text because optional tabs shift the indexes; a text
        // that matches none leaves the current tab.
        panel::PanelTabs* tabs = leftPanel_->Tabs();
        for (int i = 0; i < tabs->Count(); ++i)
            if (tabs->HeaderText(i).toStdString() == saved->LeftPanelTab) tabs->SetCurrentIndex(i);
    }
}

void ChartWindow::SetLeftPanelVisible(bool visible) {
    if (!leftPanel_) return;
    leftPanel_->setVisible(visible);
    leftHandle_->setVisible(visible);
    // The tab is told the state but not hidden, unlike the strip.
    leftTab_->ShowPanelState(visible);
}

void ChartWindow::ToggleLeftPanel() {
    // isHidden reads the panel's own flag, so the toggle also works while the window itself is not
    // shown.
    if (leftPanel_) SetLeftPanelVisible(leftPanel_->isHidden());
}

void ChartWindow::DragLeftPanelEdge(int contentX) {
    if (!leftPanel_) return;
    leftPanelWidthChosen_ = true;
    // The width is the pointer's distance from the panel's left edge: with the panel at 0, a
    // pointer at 310 asks for 310, subject to the limits.
    leftPanel_->setFixedWidth(std::clamp(contentX - leftPanel_->x(), LeftPanelMinWidth, LeftPanelMaxWidth));
}

QWidget* ChartWindow::BuildHideAmountsButton() {
    // The QPointer turns null with the window, so a late callback does nothing.
    hideAmounts_ = new HideAmountsButton([window = QPointer<ChartWindow>(this)] {
        if (window) window->RefreshAmounts();
    });
    return hideAmounts_;
}

void ChartWindow::RefreshAmounts() {
    if (leftPanel_) leftPanel_->Refresh();
    if (mainPanel_) {
        // The result line shows the view once it is told.
        mainPanel_->Model().RefreshPnl();
        mainPanel_->Model().ViewChanged();
    }
    for (chart::FootprintChartControl* chart : AllCharts()) chart->RequestRepaint(chart::ChartRepaintReasons::AmountsShownOrHidden);
    // update() only queues a paint, so widgets without a refresh of their own pick up the change
    // in the next pass of the event loop.
    for (QWidget* widget : findChildren<QWidget*>()) widget->update();
}

void ChartWindow::DetachLeftPanel() {
    if (leftPanel_) leftPanel_->Detach();
    if (hideAmounts_) hideAmounts_->Detach();
}

}  // namespace vc::app
