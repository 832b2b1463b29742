/*
 * Names the trend states, None being the value-initialised one.
 */
#pragma once

#include <cstdint>

namespace vc::core::analysis {

enum class TrendDirection : std::int32_t {
    None = 0,
    Bullish = 1,
    Bearish = 2,
};

}  // namespace vc::core::analysis
