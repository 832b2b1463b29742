#pragma once

#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::core::analysis {

// A registered swing of a market-structure engine.
struct StructureLevel {
    std::int32_t BarIndex = 0;  // in the engine's own bar numbering
    double Price = 0;
    bool IsHigh = false;  // swing high, else swing low

    bool operator==(const StructureLevel& o) const noexcept {
        return BarIndex == o.BarIndex && common::SameDouble(Price, o.Price) && IsHigh == o.IsHigh;
    }
};

}  // namespace vc::core::analysis
