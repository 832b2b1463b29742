#pragma once

#include <cstdint>
#include <string_view>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A close through a pivot of the internal or the swing scale.
struct StructureBreak {
    bool IsInternal = false;  // else the swing scale
    bool IsBullish = false;   // a close above a pivot high, else below a pivot low
    bool IsChoch = false;     // against the trend of its scale
    std::int32_t PivotBar = 0;
    std::int32_t BreakBar = 0;
    double Level = 0;  // the pivot's price

    std::string_view Tag() const noexcept { return IsChoch ? "CHoCH" : "BOS"; }

    bool operator==(const StructureBreak& o) const noexcept {
        return IsInternal == o.IsInternal && IsBullish == o.IsBullish && IsChoch == o.IsChoch &&
               PivotBar == o.PivotBar && BreakBar == o.BreakBar && common::SameDouble(Level, o.Level);
    }
};

}  // namespace vc::core::indicators
