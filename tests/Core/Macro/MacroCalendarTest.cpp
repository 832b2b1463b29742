/*
 * Pins down the calendar's rules on plain values, with no network or files. Parse turns the feed's
 * JSON into events ordered by time; Filter, Upcoming and UpcomingOrEarlierToday then choose among
 * them. Explain picks a text and a direction from an event's title, and ResultColor combines that
 * direction with the two figures ParseNumeric can read. Local dates depend on the zone passed in,
 * so the tests use both Madrid and New York.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/TimeZones.h"
#include "Core/Macro/MacroCalendar.h"
#include "Support/ZoneTime.h"

namespace vc::test::macro_calendar {
namespace {

using core::common::TimeZone;
using core::macro::MacroCalendar;
using core::macro::MacroEvent;

// Looked up once, while the program's static objects are set up; the tests share them and do not
// change them.
const TimeZone MadridZone = TimeZone::Find("Europe/Madrid").value();
const TimeZone NewYorkZone = TimeZone::Find("America/New_York").value();

// A week of the feed, in its own shape: rows of other countries, odd values and a row out of order.
constexpr std::string_view FeedWeek = R"([
  {"title":"Non-Farm Employment Change","country":"USD","date":"2024-06-07T08:30:00-04:00","impact":"High","forecast":"185K","previous":"175K"},
  {"title":"Claimant Count Change","country":"GBP","date":"2024-06-07T07:00:00+01:00","impact":"High","forecast":"","previous":""},
  {"title":"Lower-case country","country":"usd","date":"2024-06-07T09:00:00-04:00","impact":"Low"},
  {"title":"German Factory Orders m/m","country":"EUR","date":"2024-06-06T06:00:00Z","impact":"","forecast":0.5,"previous":"-0.4%"},
  {"title":"Bad date","country":"USD","date":"next friday","impact":"High"},
  {"title":"No date","country":"USD","impact":"High"},
  "not an object",
  {"title":"Unemployment Rate","country":"USD","date":"2024-06-07T12:30:00Z","impact":"High","forecast":"3.9%","previous":"3.9%","extra":[1,2]},
  {"title":"ECB Main Refinancing Rate","country":"EUR","date":"2024-06-06 14:15","impact":"Holiday"},
  {"country":"EUR","date":"2024-06-06","impact":42}
])";

// Five of the ten rows survive. The GBP row, the lower-case "usd", the unreadable date, the
// missing date and the bare string are dropped, which shows that the currency is matched with its
// case.
TEST(MacroCalendarTest, TheReaderKeepsUsdAndEurRowsInTimeOrder) {
    const std::vector<MacroEvent> events = MacroCalendar::Parse(FeedWeek, MadridZone);
    // The instants come from different offsets: 06:00Z is 08:00 in Madrid, and 12:30Z is the same
    // moment as 08:30-04:00, which makes the last two rows a tie.
    const std::vector<MacroEvent> expected = {
        // No offset: Madrid's midnight; an impact that is not a string reads as empty, then "Low".
        {"", "EUR", Madrid(2024, 6, 6), "Low", "", ""},
        // A numeric forecast is not converted; an empty impact becomes "Low".
        {"German Factory Orders m/m", "EUR", Madrid(2024, 6, 6, 8), "Low", "", "-0.4%"},
        {"ECB Main Refinancing Rate", "EUR", Madrid(2024, 6, 6, 14, 15), "Holiday", "", ""},
        // Equal instants keep the document's order.
        {"Non-Farm Employment Change", "USD", NewYork(2024, 6, 7, 8, 30), "High", "185K", "175K"},
        {"Unemployment Rate", "USD", NewYork(2024, 6, 7, 8, 30), "High", "3.9%", "3.9%"},
    };
    EXPECT_EQ(events, expected);
    // Without an offset the zone given applies.
    EXPECT_EQ(MacroCalendar::Parse(FeedWeek, NewYorkZone).front().Time, NewYork(2024, 6, 6));
}

TEST(MacroCalendarTest, TheReaderTakesIsoDatesAndDropsEverythingElse) {
    // Wraps the date in a minimal row with a valid currency, so an empty result can be due only to
    // the date. The date is pasted into the JSON unescaped, so a case must not contain quotes or
    // backslashes.
    const auto timeOf = [](const std::string& date) -> std::optional<double> {
        const auto events = MacroCalendar::Parse(R"([{"country":"USD","date":")" + date + R"("}])", MadridZone);
        if (events.empty()) return std::nullopt;
        return events.front().Time;
    };
    // Offsets may be written -04:00, -0400, +00 or Z, and outer spaces are ignored. A fraction is
    // cut to milliseconds: .1234567 gives 0.123. Impossible days, hour 24, an offset of 15 hours
    // and a zone name make the whole date unreadable instead of being adjusted.
    const struct {
        const char* Date;
        std::optional<double> Time;
    } cases[] = {
        {"2024-06-07T08:30:00-04:00", NewYork(2024, 6, 7, 8, 30)},
        {"2024-06-07T08:30-0400", NewYork(2024, 6, 7, 8, 30)},
        {"2024-06-07T12:30:00Z", NewYork(2024, 6, 7, 8, 30)},
        {"2024-06-07T12:30:00.1234567+00", NewYork(2024, 6, 7, 8, 30) + 0.123},
        {" 2024-06-07T14:30:00 ", Madrid(2024, 6, 7, 14, 30)},
        {"2024-02-30T08:30:00Z", std::nullopt},
        {"2024-06-07T24:00:00Z", std::nullopt},
        {"2024-06-07T08:30:00+15:00", std::nullopt},
        {"2024-06-07T08:30:00 EST", std::nullopt},
        {"07/06/2024 08:30", std::nullopt},
        {"", std::nullopt},
    };
    // The times are compared exactly, not within a tolerance.
    for (const auto& c : cases) EXPECT_EQ(timeOf(c.Date), c.Time) << c.Date;
}

TEST(MacroCalendarTest, AnObjectRootIsAnEmptyWeekAndMalformedJsonFails) {
    // The row inside would be valid in an array; as the root it is not taken as a week of one
    // event.
    EXPECT_TRUE(MacroCalendar::Parse(R"({"title":"x","country":"USD","date":"2024-06-07T08:30:00Z"})", MadridZone).empty());
    EXPECT_TRUE(MacroCalendar::Parse("[]", MadridZone).empty());
    EXPECT_THROW(MacroCalendar::Parse(R"([{"title":"x",)", MadridZone), core::common::JsonError);
    // Empty text is malformed JSON, unlike "[]", which is a valid week without events.
    EXPECT_THROW(MacroCalendar::Parse("", MadridZone), core::common::JsonError);
}

// What the reader counts as unread: a row it cannot read, not a row of another currency.
TEST(MacroCalendarTest, ARowWithoutItsCountryIsUnreadAndARowOfAnotherCurrencyIsNot) {
    // Unread and Events are both 0 for the GBP row: it was understood and left out on purpose. A
    // country that is missing, null or a number counts as unread, as does a row that is not an
    // object.
    const struct {
        const char* Row;
        std::size_t Unread;
        std::size_t Events;
    } cases[] = {
        {R"({"title":"CPI m/m","date":"2024-06-07T08:30:00Z"})", 1, 0},
        {R"({"title":"CPI m/m","country":null,"date":"2024-06-07T08:30:00Z"})", 1, 0},
        {R"({"title":"CPI m/m","country":840,"date":"2024-06-07T08:30:00Z"})", 1, 0},
        {R"({"title":"CPI m/m","country":"USD","date":"ayer"})", 1, 0},
        {R"("CPI m/m")", 1, 0},
        {R"({"title":"CPI y/y","country":"GBP","date":"2024-06-07T08:30:00Z"})", 0, 0},
        {R"({"title":"CPI m/m","country":"USD","date":"2024-06-07T08:30:00Z"})", 0, 1},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a reader that never writes the count, or adds to
        // it instead of setting it, fails even where 0 is expected.
        std::size_t unread = 99;
        const auto root = core::common::JsonDocument::Parse(std::string("[") + c.Row + "]");
        const auto events = MacroCalendar::FromTree(root, MadridZone, &unread);
        EXPECT_EQ(unread, c.Unread) << c.Row;
        EXPECT_EQ(events.size(), c.Events) << c.Row;
    }
}

TEST(MacroCalendarTest, FilterKeepsHighImpactAndUnitedStatesEventsOnRequest) {
    // Event "d" has the impact in lower case and so does not pass as High, while "c" is dropped
    // for its Medium.
    const std::vector<MacroEvent> events = {{"a", "USD", 1, "High"}, {"b", "EUR", 2, "High"}, {"c", "USD", 3, "Medium"},
                                            {"d", "EUR", 4, "high"}};
    const auto titles = [](const std::vector<MacroEvent>& list) {
        std::string t;
        for (const auto& e : list) t += e.Title;
        return t;
    };
    EXPECT_EQ(titles(MacroCalendar::Filter(events, false, false)), "abcd");
    EXPECT_EQ(titles(MacroCalendar::Filter(events, true, false)), "ab");
    EXPECT_EQ(titles(MacroCalendar::Filter(events, false, true)), "ac");
    EXPECT_EQ(titles(MacroCalendar::Filter(events, true, true)), "a");
}

TEST(MacroCalendarTest, UpcomingOrEarlierTodayListsTodaysEarlierEventsFirst) {
    // Monday to Friday at 08:30 and 16:00 Madrid time, three days before and after "now".
    std::vector<MacroEvent> week;
    // 3 June 2024 is a Monday, so days 3 to 7 make a working week around Wednesday the 5th.
    for (unsigned day = 3; day <= 7; ++day) {
        week.push_back({"0830-" + std::to_string(day), "EUR", Madrid(2024, 6, day, 8, 30), "High"});
        week.push_back({"1600-" + std::to_string(day), "USD", Madrid(2024, 6, day, 16), "High"});
    }
    // Falls exactly at "now" and is listed as upcoming below: it stays in the list when earlier
    // events are not asked for.
    week.push_back({"1500-5", "USD", Madrid(2024, 6, 5, 15), "Low"});
    // The last event was appended out of place. Sorting gives the list the time order that Parse
    // delivers.
    std::stable_sort(week.begin(), week.end(), [](const auto& a, const auto& b) { return a.Time < b.Time; });
    const double now = Madrid(2024, 6, 5, 15);
    const auto titles = [](const std::vector<MacroEvent>& list) {
        std::vector<std::string> t;
        for (const auto& e : list) t.push_back(e.Title);
        return t;
    };
    using Titles = std::vector<std::string>;
    // Monday's and Tuesday's events are gone although earlier ones are asked for: just those of
    // today's local date come back, here the 08:30 one.
    EXPECT_EQ(titles(MacroCalendar::UpcomingOrEarlierToday(week, true, MadridZone, 12, now)),
              (Titles{"0830-5", "1500-5", "1600-5", "0830-6", "1600-6", "0830-7", "1600-7"}));
    EXPECT_EQ(titles(MacroCalendar::UpcomingOrEarlierToday(week, false, MadridZone, 12, now)),
              (Titles{"1500-5", "1600-5", "0830-6", "1600-6", "0830-7", "1600-7"}));
    // The maximum counts only the upcoming events.
    EXPECT_EQ(titles(MacroCalendar::UpcomingOrEarlierToday(week, true, MadridZone, 2, now)),
              (Titles{"0830-5", "1500-5", "1600-5"}));
    // A maximum of zero gives an empty list, not an unlimited one.
    EXPECT_EQ(titles(MacroCalendar::Upcoming(week, 0, now)), Titles{});
    // In New York it is 09:00 of the same day: the Madrid 08:30 event fell at 02:30 there.
    EXPECT_EQ(titles(MacroCalendar::UpcomingOrEarlierToday(week, true, NewYorkZone, 1, now)),
              (Titles{"0830-5", "1500-5"}));
    // 02:00 in Madrid is 00:00 UTC, which is 20:00 of the day before in New York.
    EXPECT_EQ(MacroCalendar::LocalDate(NewYorkZone, Madrid(2024, 6, 5, 2)),
              std::chrono::year_month_day(std::chrono::year(2024), std::chrono::June, std::chrono::day(4)));
}

// The order of the rules matters because titles overlap: "ADP Non-Farm Employment Change" contains
// the title of the official figure, and "Core CPI m/m" contains "CPI m/m". The narrower rule has
// to be tried first or its text would never appear.
TEST(MacroCalendarTest, ExplainTakesTheFirstMatchingRule) {
    const auto rule = [](const std::string& title, const std::string& impact = "High") {
        return MacroCalendar::Explain(MacroEvent{title, "USD", 0, impact});
    };
    // Direction is 1 where a higher figure is good, -1 where it is bad and 0 without a direction.
    // The last two cases match a rule with its own text that still has no direction.
    const struct {
        const char* Title;
        const char* Starts;
        int Direction;
        bool HasDirection;
    } cases[] = {
        {"CPI m/m", "Índice de Precios al Consumo", -1, true},
        {"Core CPI m/m", "Inflación subyacente", -1, true},
        {"ADP Non-Farm Employment Change", "Estimación privada (ADP)", 1, true},
        {"Non-Farm Employment Change", "Nóminas no agrícolas", 1, true},
        {"Fed Interest Rate Decision", "Decisión de tipos de interés", -1, true},
        {"Retail Sales m/m", "Ventas minoristas", 1, true},
        {"FOMC Statement", "Comunicado o rueda de prensa", 0, false},
        {"Trade Balance", "Balanza comercial", 0, false},
    };
    for (const auto& c : cases) {
        const auto e = rule(c.Title);
        // Just the beginning is compared, so the rest of an explanation can be reworded without
        // touching the table.
        EXPECT_TRUE(e.Text.starts_with(c.Starts)) << c.Title << ": " << e.Text;
        EXPECT_EQ(e.HasDirection, c.HasDirection) << c.Title;
        EXPECT_EQ(e.Direction, c.Direction) << c.Title;
    }
    // No rule: the impact's text, "Low"'s for an unknown impact, and no direction.
    EXPECT_EQ(rule("Bank Holiday", "Holiday").Text, MacroCalendar::ImpactText("Holiday"));
    // No rule matches this title, so the text comes from the impact alone.
    EXPECT_TRUE(rule("Treasury Auction", "High").Text.starts_with("Dato de alto impacto"));
    EXPECT_EQ(rule("Treasury Auction", "Non-Economic").Text, MacroCalendar::ImpactText("Low"));
    EXPECT_EQ(rule("Treasury Auction", "Non-Economic").Text,
              "Dato de impacto bajo: su efecto habitual en el mercado es limitado.");
    EXPECT_FALSE(rule("Treasury Auction").HasDirection);
}

TEST(MacroCalendarTest, ParseNumericReadsTheLeadingNumberAndItsMultiplier) {
    // Commas are skipped, and the multiplier may be in either case and follow a space: "12 k" is
    // 12000. In "4.1%M" the percent sign comes first, so the M does not multiply and 4.1 remains.
    // A second decimal point spoils the whole number.
    const struct {
        const char* Text;
        std::optional<double> Value;
    } cases[] = {
        {"250K", 250000.0},   {"1.2M", 1200000.0}, {"-0.3%", -0.3},       {"1,234.5", 1234.5},
        {" +3b ", 3e9},       {"12 k", 12000.0},   {"4.1%M", 4.1},        {"n/a", std::nullopt},
        {"", std::nullopt},   {"-", std::nullopt}, {".", std::nullopt},   {"1.2.3", std::nullopt},
        {"٣", std::nullopt},  // only ASCII digits
    };
    for (const auto& c : cases) {
        const auto value = MacroCalendar::ParseNumeric(c.Text);
        // Has to stop the test on a mismatch: the next line reads c.Value as soon as value is set.
        ASSERT_EQ(value.has_value(), c.Value.has_value()) << c.Text;
        // The tolerance grows with the figure, since scaling by a multiplier may round: for 1.2M
        // it is 0.0000012, for 250K 0.00000025.
        if (value) EXPECT_NEAR(*value, *c.Value, std::fabs(*c.Value) * 1e-12) << c.Text;
    }
}

// The colour follows the sign of forecast minus previous, multiplied by the rule's direction:
// green when positive, red when negative. Equal figures, an unreadable figure or a title without a
// direction give no colour.
TEST(MacroCalendarTest, ResultColorComparesTheForecastWithThePreviousFigureInTheRulesDirection) {
    const auto color = [](const char* title, const char* forecast, const char* previous) {
        return MacroCalendar::ResultColor(MacroEvent{title, "USD", 0, "High", forecast, previous});
    };
    // 3.1 is above 2.9, and with direction -1 the rise is bad: red.
    EXPECT_EQ(color("CPI m/m", "3.1%", "2.9%"), "#f85149");      // rule 7, direction -1
    EXPECT_EQ(color("Retail Sales m/m", "3.1%", "2.9%"), "#3fb950");  // rule 10, +1
    EXPECT_EQ(color("Retail Sales m/m", "2.9%", "3.1%"), "#f85149");
    // The multipliers are applied before comparing: 250000 against 200000.
    EXPECT_EQ(color("Non-Farm Employment Change", "250K", "0.2M"), "#3fb950");
    EXPECT_EQ(color("CPI m/m", "2.9%", "2.9%"), std::nullopt);
    EXPECT_EQ(color("CPI m/m", "", "2.9%"), std::nullopt);
    EXPECT_EQ(color("CPI m/m", "3.1%", "n/a"), std::nullopt);
    EXPECT_EQ(color("FOMC Statement", "3.1%", "2.9%"), std::nullopt);
    // Both figures can be read here; it is the rule's lack of a direction that leaves the result
    // uncoloured.
    EXPECT_EQ(color("Trade Balance", "3.1B", "2.9B"), std::nullopt);
    EXPECT_EQ(color("Treasury Auction", "3.1%", "2.9%"), std::nullopt);
}

// One dash stands for one missing figure, and a single dash, without the slash, replaces the pair
// when both are missing.
TEST(MacroCalendarTest, ForecastTextShowsADashForAMissingFigure) {
    const auto text = [](const char* forecast, const char* previous) {
        return MacroCalendar::ForecastText(MacroEvent{"x", "USD", 0, "High", forecast, previous});
    };
    EXPECT_EQ(text("", "2.9%"), "— / 2.9%");
    EXPECT_EQ(text("3.1%", ""), "3.1% / —");
    EXPECT_EQ(text("3.1%", "2.9%"), "3.1% / 2.9%");
    EXPECT_EQ(text("", ""), "—");
}

TEST(MacroCalendarTest, TheTextFormListsTheFields) {
    // The time is written in plain decimals with its fraction, not with an exponent. The empty
    // last field leaves two spaces before the closing brace.
    EXPECT_EQ((MacroEvent{"CPI m/m", "USD", 1717763400.5, "High", "0.3%", ""}).ToString(),
              "MacroEvent { Title = CPI m/m, Currency = USD, Time = 1717763400.5, Impact = High, Forecast = 0.3%, "
              "Previous =  }");
}

}  // namespace
}  // namespace vc::test::macro_calendar
