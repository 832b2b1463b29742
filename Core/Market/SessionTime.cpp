/*
 * Turns session settings and epoch times into zones, times of day and local times, with fallbacks
 * for unusable settings.
 */
#include "Core/Market/SessionTime.h"

#include <cmath>

#include "Core/Common/Calendar.h"

namespace vc::core::market {

common::TimeZone SessionTime::ZoneInfo(std::string_view zoneName) {
    return common::TimeZone::FirstKnown({zoneName, DefaultTimezone});
}

std::chrono::minutes SessionTime::TimeOfDay(std::string_view text, std::chrono::minutes fallback) noexcept {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The length is tested first, so the indexing stays in bounds; "9:30" has four characters and
    // falls back.
    if (text.size() != 5 || text[2] != ':' || !digit(text[0]) || !digit(text[1]) || !digit(text[3]) || !digit(text[4]))
        return fallback;
    const int h = (text[0] - '0') * 10 + (text[1] - '0');
    const int m = (text[3] - '0') * 10 + (text[4] - '0');
    if (h > 23 || m > 59) return fallback;
    return std::chrono::hours{h} + std::chrono::minutes{m};
}

std::chrono::local_time<std::chrono::milliseconds> SessionTime::LocalTime(const common::TimeZone& zone, double t) {
    using namespace std::chrono;
    const double ms = std::nearbyint(t * 1000.0);
    // Checked before the cast, because converting a double beyond the range of long long is
    // undefined.
    common::CheckCalendarSeconds(ms / 1000.0);
    return zone.ToLocal(sys_time<milliseconds>{milliseconds{static_cast<long long>(ms)}});
}

}  // namespace vc::core::market
