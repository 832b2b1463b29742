/*
 * Assigns timestamps to session dates by converting them to local time and comparing the time of
 * day with the configured window. An end before the start means that the window crosses midnight.
 */
#include "Core/Indicators/Sessions/SessionClock.h"

#include "Core/Market/SessionTime.h"

namespace vc::core::indicators {

using namespace std::chrono;
using market::SessionTime;

SessionClock::SessionClock(const ValhallaSettings& settings)
    : zone_(SessionTime::ZoneInfo(settings.Timezone.value_or(std::string()))),
      start_(SessionTime::TimeOfDay(settings.RthStart.value_or(std::string()), DefaultStart)),
      end_(SessionTime::TimeOfDay(settings.RthEnd.value_or(std::string()), DefaultEnd)) {}

local_time<milliseconds> SessionClock::LocalTime(double t) const { return SessionTime::LocalTime(zone_, t); }

std::optional<year_month_day> SessionClock::KeyOf(double t) const {
    const auto local = LocalTime(t);
    local_days day = floor<days>(local);
    const milliseconds tod = local - day;
    const bool overMidnight = end_ < start_;
    const bool inside = overMidnight ? (tod >= start_ || tod <= end_) : (tod >= start_ && tod <= end_);
    if (!inside) return std::nullopt;
    // With a window from 22:00 to 05:00, both 23:00 on the 3rd and 02:00 on the 4th give the 3rd.
    if (overMidnight && tod <= end_) day -= days{1};
    return year_month_day{sys_days{day.time_since_epoch()}};
}

}  // namespace vc::core::indicators
