/*
 * Direction of a trend; zero, the value-initialized state, means none.
 */
#pragma once

#include <cstdint>

namespace vc::core::engine {

enum class TrendDirection : std::int32_t {
    None = 0,
    Bullish = 1,
    Bearish = 2,
};

}  // namespace vc::core::engine
