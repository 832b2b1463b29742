#pragma once
// Day numbers: whole days since Monday 1 January of year 1 of the proleptic Gregorian calendar.

#include <chrono>

namespace vc::core::common {

inline constexpr int DaysFromYearOneToEpoch = 719162;  // 0001-01-01 .. 1970-01-01

constexpr int DayNumber(std::chrono::year_month_day date) noexcept {
    return static_cast<int>(std::chrono::sys_days{date}.time_since_epoch().count()) + DaysFromYearOneToEpoch;
}

constexpr std::chrono::year_month_day DateOfDayNumber(int dayNumber) noexcept {
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{dayNumber - DaysFromYearOneToEpoch}}};
}

// Day of the week of a day number, 0 = Sunday … 6 = Saturday.
constexpr int WeekdayOfDayNumber(int dayNumber) noexcept { return (dayNumber % 7 + 1 + 7) % 7; }

// The day number of the Monday on or before the given day.
constexpr int MondayOnOrBefore(int dayNumber) noexcept {
    return dayNumber - (WeekdayOfDayNumber(dayNumber) + 6) % 7;
}

}  // namespace vc::core::common
