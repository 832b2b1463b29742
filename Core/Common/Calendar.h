#pragma once

namespace vc::core::common {

// Epoch seconds of 0001-01-01T00:00:00Z and 10000-01-01T00:00:00Z: the calendar the program uses.
inline constexpr double MinCalendarSeconds = -62135596800.0;
inline constexpr double MaxCalendarSeconds = 253402300800.0;

// An OutOfRangeError unless t (epoch seconds) lies within the calendar; NaN lies outside.
void CheckCalendarSeconds(double t);

}  // namespace vc::core::common
