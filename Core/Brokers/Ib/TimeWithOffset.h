#pragma once
// An instant together with the offset from UTC of the clock that reported it.

#include <chrono>

namespace vc::core::brokers {

struct TimeWithOffset {
    std::chrono::system_clock::time_point Utc;
    std::chrono::seconds Offset{0};

    // The wall-clock time of the reporting clock.
    std::chrono::local_time<std::chrono::system_clock::duration> Local() const noexcept {
        return std::chrono::local_time<std::chrono::system_clock::duration>((Utc + Offset).time_since_epoch());
    }

    // Two values are equal when they name the same instant, whatever their offsets.
    bool operator==(const TimeWithOffset& o) const noexcept { return Utc == o.Utc; }
};

}  // namespace vc::core::brokers
