/*
 * Takes ownership of a day's three columns, where one index means the same record in each, and
 * finds positions in them by time. The search is binary, so the caller must supply the times in
 * non-decreasing order.
 */
#include "Core/Replay/TickDay.h"

#include <algorithm>
#include <limits>

#include "Core/Common/Errors.h"

namespace vc::core::replay {

namespace {

// Widening to 64 bits comes before the multiplication because the product outgrows 32 bits:
// 2025-01-01 is day 20089, or 1,735,689,600,000 ms.
std::int64_t UnixMillisecondsOf(std::chrono::year_month_day date) noexcept {
    return static_cast<std::int64_t>(std::chrono::sys_days(date).time_since_epoch().count()) * 86'400'000;
}

}  // namespace

TickDay::TickDay(std::chrono::year_month_day date, std::vector<std::int32_t> milliseconds,
                 std::vector<std::int32_t> priceTicks, std::vector<std::int32_t> volumes)
    : date_(date),
      milliseconds_(std::move(milliseconds)),
      priceTicks_(std::move(priceTicks)),
      volumes_(std::move(volumes)),
      startUnixMilliseconds_(UnixMillisecondsOf(date)) {
    // The checks read the members because the parameters have already been moved from.
    if (priceTicks_.size() != milliseconds_.size() || volumes_.size() != milliseconds_.size())
        throw common::ArgumentOutOfRangeError("Las columnas de un día de ticks deben tener la misma longitud");
    // Keeps Count() and the indexes of FirstAtOrAfter within 32 bits.
    if (milliseconds_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw common::ArgumentOutOfRangeError("Un día de ticks no puede tener tantos registros");
}

// With times 100, 250, 250 and 400, asking for 250 gives 1, 251 gives 3 and 401 gives 4.
std::int32_t TickDay::FirstAtOrAfter(std::int32_t milliseconds) const noexcept {
    return static_cast<std::int32_t>(std::lower_bound(milliseconds_.begin(), milliseconds_.end(), milliseconds) -
                                     milliseconds_.begin());
}

}  // namespace vc::core::replay
