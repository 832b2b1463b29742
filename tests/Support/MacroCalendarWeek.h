#pragma once
// A week of the macro-calendar feed in its own format (rows of every country, New York offsets),
// for the tests of the calendar service, the chart window and the calendar list.

#include <string_view>

namespace vc::test {

inline constexpr std::string_view MacroCalendarWeek = R"([
{"title":"German Prelim CPI m/m","country":"EUR","date":"2024-06-03T08:00:00-04:00","impact":"High","forecast":"0.2%","previous":"0.5%"},
{"title":"ISM Manufacturing PMI","country":"USD","date":"2024-06-03T10:00:00-04:00","impact":"High","forecast":"49.6","previous":"49.2"},
{"title":"Claimant Count Change","country":"GBP","date":"2024-06-04T02:00:00-04:00","impact":"Medium","forecast":"","previous":"8.9K"},
{"title":"JOLTS Job Openings","country":"USD","date":"2024-06-04T10:00:00-04:00","impact":"High","forecast":"8.35M","previous":"8.49M"},
{"title":"ADP Non-Farm Employment Change","country":"USD","date":"2024-06-05T08:15:00-04:00","impact":"High","forecast":"173K","previous":"192K"},
{"title":"Final Services PMI","country":"EUR","date":"2024-06-05T04:00:00-04:00","impact":"Medium","forecast":"53.3","previous":"53.3"},
{"title":"Main Refinancing Rate","country":"EUR","date":"2024-06-06T08:15:00-04:00","impact":"High","forecast":"4.25%","previous":"4.50%"},
{"title":"Unemployment Claims","country":"USD","date":"2024-06-06T08:30:00-04:00","impact":"High","forecast":"220K","previous":"219K"},
{"title":"Non-Farm Employment Change","country":"USD","date":"2024-06-07T08:30:00-04:00","impact":"High","forecast":"185K","previous":"175K"},
{"title":"Average Hourly Earnings m/m","country":"USD","date":"2024-06-07T08:30:00-04:00","impact":"High","forecast":"0.3%","previous":"0.2%"},
{"title":"Consumer Credit m/m","country":"USD","date":"2024-06-07T15:00:00-04:00","impact":"Low","forecast":"9.5B","previous":"6.3B"},
{"title":"Bank Holiday","country":"JPY","date":"2024-06-07T00:00:00-04:00","impact":"Holiday","forecast":"","previous":""}
])";

// The USD and EUR rows above.
inline constexpr int MacroCalendarWeekEvents = 10;

}  // namespace vc::test
