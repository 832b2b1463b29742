#pragma once

namespace vc::core::indicators {

enum class BreakoutLevelType {
    Resistance = 0,  // a pivot high
    Support = 1,     // a pivot low
};

}  // namespace vc::core::indicators
