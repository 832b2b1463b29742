#pragma once
// Readable local instants of a named time zone for test tables.

#include <chrono>
#include <string_view>

#include "Core/Common/TimeZones.h"

namespace vc::test {

// Epoch seconds of a local date and time in the zone (which must exist in the database).
inline double ZoneTime(std::string_view zone, int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    namespace c = std::chrono;
    const auto tz = core::common::TimeZone::Find(zone);
    const c::local_seconds local = c::local_days{c::year{y} / c::month{mo} / c::day{d}} + c::hours{h} +
                                   c::minutes{mi} + c::seconds{s};
    return static_cast<double>(tz.value().ToUtc(local).time_since_epoch().count());
}

inline double NewYork(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return ZoneTime("America/New_York", y, mo, d, h, mi, s);
}

inline double Madrid(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return ZoneTime("Europe/Madrid", y, mo, d, h, mi, s);
}

}  // namespace vc::test
