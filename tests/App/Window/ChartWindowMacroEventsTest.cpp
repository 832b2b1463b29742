// The chart window's macro events: the main chart shows the calendar's events by the preferences'
// impact and country filters (never the calendar list's past filter), side panes none.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "App/Panel/MacroCalendarService.h"
#include "Support/FileText.h"
#include "Support/MacroCalendarWeek.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"

namespace vc::test::chart_window_macro_events {
namespace {

using app::ChartWindow;
using app::chart::FootprintChartControl;
using app::panel::MacroCalendarService;

std::string TitlesOf(const FootprintChartControl::MacroEventList& list) {
    std::string titles;
    if (list)
        for (const auto& e : *list) titles += (titles.empty() ? "" : "|") + e.Title;
    return titles;
}

TEST(ChartWindowMacroEventsTest, TheMainChartShowsTheEventsByTheImpactAndCountryPreferences) {
    TempFolder folder;
    // The week kept by an earlier download; the feed has no address, so refreshes fail at once.
    WriteAll(folder / "macro_calendar.json", std::string(MacroCalendarWeek));
    WriteAll(folder / "preferences.json",
             R"({"macro_calendar_high_impact_only": true, "macro_calendar_us_only": true, "macro_calendar_show_past": false})");
    MacroCalendarService::Options options;
    options.Feed.Address = [] { return std::string(); };
    options.Feed.KeptFile = folder / "macro_calendar.json";
    MacroCalendarService service(options);
    int changes = 0;
    QObject::connect(&service, &MacroCalendarService::Changed, [&] { ++changes; });

    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.SimulationSeed = 3;
    inputs.PreferencesFile = folder / "preferences.json";
    inputs.MacroCalendar = &service;
    const auto window = std::make_unique<ChartWindow>(inputs);
    window->setAttribute(Qt::WA_DeleteOnClose, false);  // kept to look at after the close
    EXPECT_TRUE(service.IsStarted());
    // Every event of the week lies in the past: the past filter of the list does not apply here.
    const std::string usHigh =
        "ISM Manufacturing PMI|JOLTS Job Openings|ADP Non-Farm Employment Change|Unemployment Claims|"
        "Non-Farm Employment Change|Average Hourly Earnings m/m";
    EXPECT_EQ(TitlesOf(window->MainChart()->MacroEvents()), usHigh);
    for (int pane = 0; pane < ChartWindow::SidePaneCount; ++pane)
        EXPECT_EQ(TitlesOf(window->Side(pane)->Chart()->MacroEvents()), "");

    // A preference save applies the filters anew.
    auto preferences = window->Preferences();
    preferences.MacroCalendarUnitedStatesOnly = false;
    window->SavePreferences(preferences);
    EXPECT_EQ(TitlesOf(window->MainChart()->MacroEvents()),
              "German Prelim CPI m/m|ISM Manufacturing PMI|JOLTS Job Openings|ADP Non-Farm Employment Change|"
              "Main Refinancing Rate|Unemployment Claims|Non-Farm Employment Change|Average Hourly Earnings m/m");
    preferences.MacroCalendarHighImpactOnly = false;
    window->SavePreferences(preferences);
    EXPECT_EQ(window->MainChart()->MacroEvents()->size(), static_cast<std::size_t>(MacroCalendarWeekEvents));

    // The calendar's Changed hands the events over again, until the window has closed.
    ASSERT_TRUE(RunUntil([&] { return changes == 1; }));  // the start's refresh (no address)
    const auto before = window->MainChart()->MacroEvents();
    ASSERT_TRUE(RunUntil([&] { return !service.IsRefreshing(); }));
    ASSERT_TRUE(service.RefreshAsync());
    ASSERT_TRUE(RunUntil([&] { return changes == 2; }));
    EXPECT_NE(window->MainChart()->MacroEvents(), before);
    EXPECT_EQ(*window->MainChart()->MacroEvents(), *before);
    window->CloseConfirmed();
    const auto closed = window->MainChart()->MacroEvents();
    ASSERT_TRUE(RunUntil([&] { return !service.IsRefreshing(); }));
    ASSERT_TRUE(service.RefreshAsync());
    ASSERT_TRUE(RunUntil([&] { return changes == 3; }));
    EXPECT_EQ(window->MainChart()->MacroEvents(), closed);
}

}  // namespace
}  // namespace vc::test::chart_window_macro_events
