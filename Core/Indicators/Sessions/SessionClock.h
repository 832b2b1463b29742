#pragma once
// The regular-session window of one session-zones computation: a time-of-day window in a zone,
// both ends inclusive, possibly spanning midnight.

#include <chrono>
#include <optional>

#include "Core/Common/TimeZones.h"
#include "Core/Indicators/Sessions/ValhallaSettings.h"

namespace vc::core::indicators {

class SessionClock {
public:
    static constexpr std::chrono::minutes DefaultStart = std::chrono::hours{15} + std::chrono::minutes{30};
    static constexpr std::chrono::minutes DefaultEnd = std::chrono::hours{22} + std::chrono::minutes{15};

    // The zone and the window of the settings, with the fallbacks of SessionTime.
    explicit SessionClock(const ValhallaSettings& settings);

    const common::TimeZone& Zone() const noexcept { return zone_; }
    std::chrono::minutes Start() const noexcept { return start_; }
    std::chrono::minutes End() const noexcept { return end_; }

    // Local date and time in Zone of a timestamp (epoch seconds) taken to the whole millisecond.
    // An OutOfRangeError for a time outside the calendar.
    std::chrono::local_time<std::chrono::milliseconds> LocalTime(double t) const;

    // The date of the session that holds the timestamp, none outside the window; the part of a
    // window over midnight that lies after midnight belongs to the session of the evening before.
    std::optional<std::chrono::year_month_day> KeyOf(double t) const;

private:
    common::TimeZone zone_;
    std::chrono::minutes start_;
    std::chrono::minutes end_;
};

}  // namespace vc::core::indicators
