/*
 * Converts an instant to Madrid wall-clock time first, then takes the minute of the day or the
 * date from it, so windows and day changes follow Madrid midnight.
 */
#include "Core/AutoStrategies/MadridSession.h"

#include "Core/AutoStrategies/SessionSchedule.h"

namespace vc::core::autostrategies {

common::LocalDateTime MadridSession::MadridTime(Instant instant) { return Madrid().WallClock(instant); }

bool MadridSession::IsOpen(const AutoStrategySettings& settings, Instant instant) {
    auto windows = SessionSchedule::TryParse(settings.Sessions);
    // The default text must itself parse, since the result is dereferenced below.
    if (!windows) windows = SessionSchedule::TryParse(SessionSchedule::Default);
    const common::LocalDateTime t = MadridTime(instant);
    const auto sinceMidnight = t - std::chrono::floor<std::chrono::days>(t);
    // Whole minutes since midnight, 0 to 1439: 14:35:50 gives 875.
    const auto minute = std::chrono::duration_cast<std::chrono::minutes>(sinceMidnight).count();
    return SessionSchedule::IsOpen(*windows, static_cast<std::int32_t>(minute));
}

std::chrono::year_month_day MadridSession::Day(Instant instant) {
    return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(MadridTime(instant))};
}

}  // namespace vc::core::autostrategies
