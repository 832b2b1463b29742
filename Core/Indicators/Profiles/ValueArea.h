#pragma once

#include <cstdint>

namespace vc::core::indicators {

// Value-area low and high and point of control, as tick indices.
struct ValueArea {
    std::int32_t LowTicks = 0;
    std::int32_t HighTicks = 0;
    std::int32_t PocTicks = 0;

    bool operator==(const ValueArea&) const = default;
};

}  // namespace vc::core::indicators
