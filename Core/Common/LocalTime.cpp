/*
 * Turns instants into the computer's local time, either as text or as a LocalDateTime. The
 * epoch-seconds overload limits its input and passes it to the time_point overload, where
 * localtime_r supplies the calendar fields.
 */
#include "Core/Common/LocalTime.h"

#include <ctime>

#include <fmt/format.h>

#include "Core/Common/Numeric.h"

namespace vc::core::common {

std::string FormatLocalTime(std::chrono::system_clock::time_point t, LocalTimeFormat format) {
    // Floor, not truncation, keeps the fraction positive before 1970: -0.25 s gives second -1 and
    // 750 ms.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(t);
    const auto secs = std::chrono::floor<std::chrono::seconds>(ms);
    const std::time_t tt = std::chrono::system_clock::to_time_t(secs);
    std::tm tm{};
    localtime_r(&tt, &tm);
    switch (format) {
        case LocalTimeFormat::Compact:
            return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                               tm.tm_hour, tm.tm_min, tm.tm_sec);
        case LocalTimeFormat::DayMonthHourMinute:
            return fmt::format("{:02}/{:02} {:02}:{:02}", tm.tm_mday, tm.tm_mon + 1, tm.tm_hour, tm.tm_min);
        case LocalTimeFormat::HourMinute:
            return fmt::format("{:02}:{:02}", tm.tm_hour, tm.tm_min);
        case LocalTimeFormat::DayMonthYear:
            return fmt::format("{:02}/{:02}/{:04}", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
        case LocalTimeFormat::HourMinuteSecond:
            return fmt::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec);
        case LocalTimeFormat::ClockMillis:
            return fmt::format("{:02}:{:02}:{:02}.{:03}", tm.tm_hour, tm.tm_min, tm.tm_sec, (ms - secs).count());
        case LocalTimeFormat::LogStamp:
            // Leaves the switch for the return below, which also serves any value outside the
            // enum.
            break;
    }
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, (ms - secs).count());
}

LocalDateTime LocalTimeOf(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    localtime_r(&tt, &tm);
    // Adds the zone's offset at that instant, daylight saving included, to the original t, so the
    // part below a second is kept. Two hours east adds 7200 s.
    return LocalDateTime{(t + std::chrono::seconds{tm.tm_gmtoff}).time_since_epoch()};
}

std::string FormatLocalTime(double epochSeconds, LocalTimeFormat format) {
    // Kept within the clock's range (about ±292 years), beyond which nanoseconds overflow.
    constexpr double LimitMs = 9e12;
    // 9e12 ms is 9e18 ns, just under the 64-bit limit of about 9.22e18. NaN fails both comparisons
    // and reaches SaturateToInt64 unchanged.
    const double clamped = epochSeconds * 1000 < -LimitMs ? -LimitMs : (epochSeconds * 1000 > LimitMs ? LimitMs : epochSeconds * 1000);
    const std::chrono::milliseconds ms(SaturateToInt64(clamped));
    return FormatLocalTime(std::chrono::system_clock::time_point(ms), format);
}

}  // namespace vc::core::common
