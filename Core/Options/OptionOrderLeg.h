#pragma once

#include <cstdint>
#include <string>

#include "Core/Options/StrategyLeg.h"

namespace vc::core::options {

// One leg of a broker order: its contracts per combination unit and its side.
struct OptionOrderLeg {
    StrategyLeg Leg;  // with its price
    std::int32_t Ratio = 1;  // at least 1
    std::string Action;  // "BUY" or "SELL"

    bool operator==(const OptionOrderLeg&) const = default;
};

}  // namespace vc::core::options
