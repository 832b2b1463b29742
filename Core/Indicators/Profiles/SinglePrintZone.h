#pragma once

#include <cstdint>

namespace vc::core::indicators {

// Consecutive levels each traded by exactly one candle.
struct SinglePrintZone {
    std::int32_t BottomTicks = 0;
    std::int32_t TopTicks = 0;  // inclusive

    std::int32_t TickCount() const noexcept { return TopTicks - BottomTicks + 1; }

    bool operator==(const SinglePrintZone&) const = default;
};

}  // namespace vc::core::indicators
