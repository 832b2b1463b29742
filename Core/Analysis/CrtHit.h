#pragma once

#include <cstdint>

namespace vc::core::analysis {

// The level that closed a candle-range trade.
enum class CrtHit : std::int32_t {
    Target = 0,
    Stop = 1,
};

}  // namespace vc::core::analysis
