#pragma once

#include <cstdint>
#include <string>

#include "Core/Options/PositionExposure.h"

namespace vc::core::options {

// One underlying's positions summed.
struct UnderlyingExposure {
    std::string Underlying;
    std::int32_t Positions = 0;
    std::int32_t PositionsWithoutGreeks = 0;  // left out of Total
    PositionExposure Total;  // over the positions that have greeks

    bool operator==(const UnderlyingExposure&) const = default;
};

}  // namespace vc::core::options
