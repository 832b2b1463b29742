#pragma once

#include <string_view>

namespace vc::core::indicators {

// The periods after which the VWAP restarts.
struct VwapAnchor {
    static constexpr std::string_view Day = "day";
    static constexpr std::string_view Week = "week";
    static constexpr std::string_view Month = "month";
};

}  // namespace vc::core::indicators
