#pragma once
// Rounding and conversions that must behave the same on every platform.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace vc::core::common {

// double -> 32-bit int: NaN gives 0, values beyond the range give the nearest bound.
constexpr std::int32_t SaturateToInt32(double v) noexcept {
    if (v != v) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// double -> 64-bit int with the same saturation rules.
constexpr std::int64_t SaturateToInt64(double v) noexcept {
    if (v != v) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// Exact powers of ten 10^0 .. 10^22 (all representable in a double).
inline double PowerOfTen(int n) noexcept {
    static constexpr double table[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return (n >= 0 && n <= 22) ? table[n] : std::pow(10.0, n);
}

// Rounds to `decimals` places, halves away from zero, for |value| < 1e16: scales by the power of
// ten, adds the largest double below one half with the sign of the product, truncates, scales back.
// Larger values (and NaN, infinities) are returned unchanged.
inline double RoundHalfAwayFromZero(double value, int decimals) noexcept {
    if (!(std::fabs(value) < 1e16)) return value;
    const double scale = PowerOfTen(decimals);
    const double scaled = value * scale;
    return std::trunc(scaled + std::copysign(0.49999999999999994, scaled)) / scale;
}

// The plain rounding of the program: to the nearest whole number, halves to even.
inline double RoundHalfEven(double value) noexcept { return std::nearbyint(value); }

// Rounds to 10 decimals, halves to even, for |value| < 1e16 (others unchanged): clears the
// representation noise of sums of tick multiples, so that a price on the grid stays on it.
inline double RoundTenDecimals(double value) noexcept {
    return std::fabs(value) < 1e16 ? std::nearbyint(value * 1e10) / 1e10 : value;
}

}  // namespace vc::core::common

namespace vc::core::common {

// Equality of doubles as records compare them: like ==, except that NaN equals NaN.
inline bool SameDouble(double a, double b) noexcept { return a == b || (a != a && b != b); }

// Both absent, or both present and the same by SameDouble.
inline bool SameOptional(const std::optional<double>& a, const std::optional<double>& b) noexcept {
    return a.has_value() == b.has_value() && (!a || SameDouble(*a, *b));
}

}  // namespace vc::core::common
