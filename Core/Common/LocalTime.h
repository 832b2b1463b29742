#pragma once
// The computer's local clock as text, for file names and log lines.

#include <chrono>
#include <string>

namespace vc::core::common {

enum class LocalTimeFormat {
    Compact,     // "yyyyMMdd-HHmmss"
    LogStamp,    // "yyyy-MM-dd HH:mm:ss.fff"
    DayMonthHourMinute,  // "dd/MM HH:mm"
    HourMinute,          // "HH:mm"
    DayMonthYear,        // "dd/MM/yyyy"
    HourMinuteSecond,    // "HH:mm:ss"
    ClockMillis,         // "HH:mm:ss.fff"
};

std::string FormatLocalTime(std::chrono::system_clock::time_point t, LocalTimeFormat format);

// A date and time on the computer's local clock.
using LocalDateTime = std::chrono::local_time<std::chrono::system_clock::duration>;

// The local date and time of an instant, by the computer's time zone.
LocalDateTime LocalTimeOf(std::chrono::system_clock::time_point t);

// The computer's local clock now.
inline LocalDateTime LocalNow() { return LocalTimeOf(std::chrono::system_clock::now()); }

// The same for a time in epoch seconds, taken to the whole millisecond (toward zero).
std::string FormatLocalTime(double epochSeconds, LocalTimeFormat format);

}  // namespace vc::core::common
