/*
 * Checks how a week of events becomes the hints and rows of the calendar list. The fixture fixes
 * the clock and the week, and Build passes them on with the three filters, so each test varies
 * just the state it is about. Hints depend on whether a week is loaded and whether the last
 * download failed; rows depend on the filters, the local day and a limit of twelve upcoming
 * events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Common/TimeZones.h"
#include "Core/Macro/MacroCalendarListing.h"
#include "Support/ZoneTime.h"

namespace vc::test::macro_calendar_listing {
namespace {

using core::macro::MacroCalendarListing;
using core::macro::MacroEvent;

const core::common::TimeZone MadridZone = core::common::TimeZone::Find("Europe/Madrid").value();

// Wednesday 5 June 2024 at 15:00 in Madrid, with yesterday's, this morning's and twenty upcoming
// events (every two hours from 16:00).
class MacroCalendarListingTest : public ::testing::Test {
protected:
    MacroCalendarListingTest() {
        week.push_back({"Yesterday", "USD", Madrid(2024, 6, 4, 16), "High"});
        week.push_back({"CPI m/m", "EUR", Madrid(2024, 6, 5, 8, 30), "Medium", "0.1%", "0.3%"});
        // Event i falls at 16:00 plus 2i hours, so Event 4 is at Thursday's midnight. Even ones
        // are USD and multiples of 3 are High, so both hold for 0, 6, 12 and 18.
        for (int i = 0; i < 20; ++i)
            week.push_back({"Event " + std::to_string(i), i % 2 ? "EUR" : "USD", now + 3600 + i * 7200.0,
                            i % 3 ? "Low" : "High"});
    }

    MacroCalendarListing Build(bool highImpact, bool unitedStates, bool past) const {
        return MacroCalendarListing::Build(true, std::nullopt, week, highImpact, unitedStates, past, MadridZone, now);
    }

    const double now = Madrid(2024, 6, 5, 15);
    std::vector<MacroEvent> week;
};

TEST_F(MacroCalendarListingTest, HintsBeforeTheFirstWeekAfterAFailureAndWithoutEvents) {
    using Hints = std::vector<std::string>;
    EXPECT_EQ(MacroCalendarListing::Build(false, std::nullopt, {}, false, false, false, MadridZone, now).Hints,
              Hints{"Descargando el calendario…"});
    // The week passed here has events, yet no row comes out: without a loaded week the failure is
    // all that is listed.
    const auto failed = MacroCalendarListing::Build(false, "descargas desactivadas", week, false, false, false, MadridZone, now);
    EXPECT_EQ(failed.Hints, Hints{"No se pudo descargar el calendario: descargas desactivadas"});
    EXPECT_TRUE(failed.Rows.empty());
    const auto stale = MacroCalendarListing::Build(true, "Sin respuesta", week, false, false, false, MadridZone, now);
    EXPECT_EQ(stale.Hints, Hints{"Calendario sin actualizar: Sin respuesta"});
    EXPECT_EQ(stale.Rows.size(), 12u);
    // Both hints appear, the failure first, because a stale week can also be an empty one.
    const auto nothing = MacroCalendarListing::Build(true, "Sin respuesta", {}, false, false, false, MadridZone, now);
    EXPECT_EQ(nothing.Hints, (Hints{"Calendario sin actualizar: Sin respuesta", "Sin eventos macro (USD/EUR) por ahora"}));
    EXPECT_TRUE(nothing.Rows.empty());
}

TEST_F(MacroCalendarListingTest, AtMostTwelveUpcomingRowsAfterTodaysFadedOnes) {
    const MacroCalendarListing upcoming = Build(false, false, false);
    EXPECT_TRUE(upcoming.Hints.empty());
    ASSERT_EQ(upcoming.Rows.size(), 12u);
    EXPECT_EQ(upcoming.Rows.front().Event.Title, "Event 0");
    EXPECT_EQ(upcoming.Rows.back().Event.Title, "Event 11");

    const MacroCalendarListing withPast = Build(false, false, true);
    ASSERT_EQ(withPast.Rows.size(), 13u);  // today's earlier event does not count against the twelve
    const auto& cpi = withPast.Rows.front();
    // Forecast 0.1% is below the previous 0.3%, and a fall in the CPI counts as good, hence the
    // green figures beside the Medium colour of the time.
    EXPECT_EQ(cpi, (core::macro::MacroCalendarRow{week[1], "mié 08:30", "#d29922", "0.1% / 0.3%", "#3fb950", true}));
    const auto& first = withPast.Rows[1];
    EXPECT_EQ(first.TimeText, "mié 16:00");
    EXPECT_EQ(first.TimeColor, "#f85149");
    EXPECT_EQ(first.FiguresText, "—");
    EXPECT_FALSE(first.FiguresColor);
    EXPECT_FALSE(first.Past);
    // Row 0 is the CPI and row 1 is Event 0, so row 5 is Event 4: 16:00 plus 8 hours, already
    // Thursday.
    EXPECT_EQ(withPast.Rows[5].TimeText, "jue 00:00");

    // The impact and country filters apply before the count.
    const MacroCalendarListing usHigh = Build(true, true, true);
    // Were the twelve counted first, Events 0 to 11 would leave just 0 and 6. "Yesterday" passes
    // both filters but is not of today, so asking for past events does not bring it back.
    std::vector<std::string> titles;
    for (const auto& row : usHigh.Rows) titles.push_back(row.Event.Title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Event 0", "Event 6", "Event 12", "Event 18"}));
}

}  // namespace
}  // namespace vc::test::macro_calendar_listing
