#pragma once
// Readable UTC instants for test tables.

#include <chrono>

namespace vc::test {

inline double Utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, double s = 0) {
    namespace c = std::chrono;
    const c::sys_days date{c::year{y} / c::month{mo} / c::day{d}};
    return static_cast<double>(date.time_since_epoch() / c::seconds{1}) + h * 3600.0 + mi * 60.0 + s;
}

}  // namespace vc::test
