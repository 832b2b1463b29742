#pragma once

#include <cstdint>

namespace vc::core::engine {

// The level that closed a candle-range trade.
enum class CrtHit : std::int32_t {
    Target = 0,
    Stop = 1,
};

}  // namespace vc::core::engine
