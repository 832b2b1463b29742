// The chart window's macro-calendar events on its main chart.

#include "App/Chart/ChartRepaintReasons.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Window/ChartWindow.h"
#include "App/Panel/MacroCalendarService.h"
#include "Core/Macro/MacroCalendar.h"

namespace vc::app {

// Feeds the main chart with macro-calendar events: it picks the window's own service or else the
// shared instance, listens for its changes, and gives the chart a newly filtered list at each
// change and each preference save.
void ChartWindow::FollowMacroCalendar() {
    macroCalendar_ = inputs_.MacroCalendar ? inputs_.MacroCalendar : &panel::MacroCalendarService::Instance();
    macroCalendarChanged_ = connect(macroCalendar_, &panel::MacroCalendarService::Changed, this,
                                    [this] { UpdateChartMacroEvents(); });
    // Started after connecting, so a change raised during the start is heard; the update below
    // shows what the service already holds.
    macroCalendar_->Start();
    UpdateChartMacroEvents();
}

void ChartWindow::UpdateChartMacroEvents() {
    if (!macroCalendar_) return;
    const auto events = macroCalendar_->Events();
    mainChart_->SetMacroEvents(std::make_shared<const std::vector<core::macro::MacroEvent>>(
        core::macro::MacroCalendar::Filter(*events, preferences_.MacroCalendarHighImpactOnly,
                                           preferences_.MacroCalendarUnitedStatesOnly)));
    mainChart_->RequestRepaint(chart::ChartRepaintReasons::MacroEvents);
}

}  // namespace vc::app
