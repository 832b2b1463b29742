/*
 * Takes epoch seconds to a zone's local milliseconds, then to a local day or hour by floor
 * division. LocalMilliseconds checks the calendar range first, then refills the cached offset
 * period if the time lies outside it. The cache belongs to the object, so a lookup changes its
 * state.
 */
#include "Core/Journal/ZoneDays.h"

#include <limits>

#include <fmt/format.h>

#include "Core/Common/Calendar.h"
#include "Core/Common/Errors.h"
#include "Core/Common/Numeric.h"

namespace vc::core::journal {

namespace {

constexpr std::int64_t MinMs = static_cast<std::int64_t>(common::MinCalendarSeconds) * 1000;
// Inclusive: the -1 leaves out the instant MaxCalendarSeconds itself.
constexpr std::int64_t MaxMs = static_cast<std::int64_t>(common::MaxCalendarSeconds) * 1000 - 1;
constexpr std::int64_t DayMs = 86'400'000;

// Saturates, so that a period bound too distant for milliseconds cannot overflow in the
// multiplication.
std::int64_t ToMs(std::chrono::sys_seconds t) noexcept {
    const auto s = t.time_since_epoch().count();
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000;
    if (s >= limit) return std::numeric_limits<std::int64_t>::max();
    if (s <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(s) * 1000;
}

// Rounds down where / rounds toward zero: -1 ms over DayMs gives day -1, not 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) noexcept { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool ZoneDays::WithinCalendar(double epochSeconds) noexcept {
    const std::int64_t ms = common::SaturateToInt64(epochSeconds * 1000);
    return ms >= MinMs && ms <= MaxMs;
}

std::int64_t ZoneDays::LocalMilliseconds(double epochSeconds) {
    const std::int64_t ms = common::SaturateToInt64(epochSeconds * 1000);
    if (ms < MinMs || ms > MaxMs)
        throw common::ArgumentOutOfRangeError(
            fmt::format("La hora {} queda fuera del calendario (años 1 a 9999)", epochSeconds));
    if (!known_ || ms < beginMs_ || ms >= endMs_) {
        const auto seconds = std::chrono::sys_seconds{std::chrono::seconds{FloorDiv(ms, 1000)}};
        const common::TimeZone::OffsetPeriod period = zone_.PeriodAt(seconds);
        beginMs_ = ToMs(period.Begin);
        endMs_ = ToMs(period.End);
        offsetMs_ = static_cast<std::int64_t>(period.Offset.count()) * 1000;
        known_ = true;
    }
    return ms + offsetMs_;
}

std::int32_t ZoneDays::Day(double epochSeconds) {
    return static_cast<std::int32_t>(FloorDiv(LocalMilliseconds(epochSeconds), DayMs));
}

int ZoneDays::Hour(double epochSeconds) {
    const std::int64_t local = LocalMilliseconds(epochSeconds);
    // The remainder is non-negative also before 1970: local -1 gives 86,399,999, hour 23.
    return static_cast<int>((local - FloorDiv(local, DayMs) * DayMs) / 3'600'000);
}

}  // namespace vc::core::journal
