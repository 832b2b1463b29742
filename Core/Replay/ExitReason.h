#pragma once

#include <cstdint>

namespace vc::core::replay {

// How a backtest trade closed.
enum class ExitReason : std::int32_t {
    Target = 0,
    Stop = 1,
};

}  // namespace vc::core::replay
