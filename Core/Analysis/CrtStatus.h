#pragma once

#include <cstdint>

namespace vc::core::analysis {

// State of a candle-range setup.
enum class CrtStatus : std::int32_t {
    Pending = 0,      // formed, entry not yet traded
    Confirmed = 1,    // entry reached: a trade
    Invalidated = 2,  // a candle closed beyond the swept extreme before the entry
};

}  // namespace vc::core::analysis
