#pragma once
// Trade times on a time zone's local clock: epoch seconds taken to the whole millisecond (toward
// zero; NaN as 0), converted to the zone. The zone's offset is looked up once per period in which
// it holds, so that converting many times in order costs one lookup per daylight-saving change.
// Times outside the calendar years 1 to 9999 are an ArgumentOutOfRangeError.

#include <chrono>
#include <cstdint>

#include "Core/Common/TimeZones.h"

namespace vc::core::journal {

class ZoneDays {
public:
    explicit ZoneDays(const common::TimeZone& zone) : zone_(zone) {}

    // Milliseconds since 1970-01-01 00:00 on the zone's clock.
    std::int64_t LocalMilliseconds(double epochSeconds);

    // Local days since 1970-01-01.
    std::int32_t Day(double epochSeconds);
    // Local hour, 0 to 23.
    int Hour(double epochSeconds);

    // Whether the time, taken to the whole millisecond, lies within the calendar (NaN reads as 0).
    static bool WithinCalendar(double epochSeconds) noexcept;

    static std::chrono::year_month_day DateOf(std::int32_t day) noexcept {
        return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}};
    }
    static std::int32_t DayOf(std::chrono::year_month_day date) noexcept {
        return static_cast<std::int32_t>(std::chrono::sys_days{date}.time_since_epoch().count());
    }
    // 0 = Monday … 6 = Sunday.
    static int WeekdayIndex(std::int32_t day) noexcept {
        return static_cast<int>(std::chrono::weekday{std::chrono::sys_days{std::chrono::days{day}}}.iso_encoding()) - 1;
    }

private:
    const common::TimeZone& zone_;
    bool known_ = false;
    std::int64_t beginMs_ = 0;  // the cached period, [beginMs_, endMs_) in UTC milliseconds
    std::int64_t endMs_ = 0;
    std::int64_t offsetMs_ = 0;
};

}  // namespace vc::core::journal
