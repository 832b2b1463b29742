#include <gtest/gtest.h>

#include "Core/Common/DayNumber.h"

using namespace vc::core::common;
using namespace std::chrono;

namespace {

TEST(DayNumberTest, DaysSinceYearOne) {
    struct Case {
        year_month_day date;
        int dayNumber;
        int weekday;  // 0 = Sunday
        int monday;
    };
    const Case cases[] = {
        {year{1} / January / 1, 0, 1, 0},                     // a Monday
        {year{1970} / January / 1, 719162, 4, 719159},        // a Thursday
        {year{2024} / July / 14, 739080, 0, 739074},          // a Sunday goes back six days
        {year{2024} / July / 15, 739081, 1, 739081},          // a Monday is its own
        {year{2024} / July / 20, 739086, 6, 739081},          // a Saturday goes back five
        {year{2024} / February / 29, 738944, 4, 738941},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DayNumber(c.date), c.dayNumber);
        EXPECT_EQ(DateOfDayNumber(c.dayNumber), c.date);
        EXPECT_EQ(WeekdayOfDayNumber(c.dayNumber), c.weekday) << c.dayNumber;
        EXPECT_EQ(MondayOnOrBefore(c.dayNumber), c.monday) << c.dayNumber;
    }
}

}  // namespace
