#pragma once
// Session-window helpers shared by every configurable session of the program.

#include <chrono>
#include <string_view>

#include "Core/Common/TimeZones.h"

namespace vc::core::market {

class SessionTime {
public:
    static constexpr std::string_view DefaultTimezone = "Europe/Madrid";

    // The zone database's zone of that IANA name, else "Europe/Madrid", else UTC.
    static common::TimeZone ZoneInfo(std::string_view zoneName);

    // Exactly "HH:mm" (00–23, 00–59, no blanks), else the fallback.
    static std::chrono::minutes TimeOfDay(std::string_view text, std::chrono::minutes fallback) noexcept;

    // The zone's local date and time of an instant in epoch seconds, taken to the nearest whole
    // millisecond (halves to even). An OutOfRangeError for a time outside the calendar.
    static std::chrono::local_time<std::chrono::milliseconds> LocalTime(const common::TimeZone& zone, double t);
};

}  // namespace vc::core::market
