#pragma once
// One UTC day of a tick tape read from disk, as three parallel columns.

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace vc::core::replay {

class TickDay {
public:
    // The three columns must have the same length (an ArgumentOutOfRangeError otherwise).
    TickDay(std::chrono::year_month_day date, std::vector<std::int32_t> milliseconds,
            std::vector<std::int32_t> priceTicks, std::vector<std::int32_t> volumes);

    std::chrono::year_month_day Date() const noexcept { return date_; }
    // Milliseconds since 00:00 UTC of Date, non-decreasing.
    std::span<const std::int32_t> Milliseconds() const noexcept { return milliseconds_; }
    // Trade prices in whole ticks of the instrument.
    std::span<const std::int32_t> PriceTicks() const noexcept { return priceTicks_; }
    // Traded sizes in contracts.
    std::span<const std::int32_t> Volumes() const noexcept { return volumes_; }
    // Unix milliseconds of 00:00 UTC of Date.
    std::int64_t StartUnixMilliseconds() const noexcept { return startUnixMilliseconds_; }
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(milliseconds_.size()); }

    // Index of the first record at or after this time of day; Count() when every record is earlier.
    std::int32_t FirstAtOrAfter(std::int32_t milliseconds) const noexcept;

private:
    std::chrono::year_month_day date_;
    std::vector<std::int32_t> milliseconds_;
    std::vector<std::int32_t> priceTicks_;
    std::vector<std::int32_t> volumes_;
    std::int64_t startUnixMilliseconds_;
};

}  // namespace vc::core::replay
