#pragma once

#include "Core/Common/Numeric.h"

namespace vc::core::rendering {

// A screen rectangle in single-precision pixels: what is painted for a range profile and what the
// pointer is tested against.
struct RangeRect {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;

    float Width() const noexcept { return Right - Left; }
    float Height() const noexcept { return Bottom - Top; }

    bool operator==(const RangeRect& o) const noexcept {
        using common::SameDouble;
        return SameDouble(Left, o.Left) && SameDouble(Top, o.Top) && SameDouble(Right, o.Right) &&
               SameDouble(Bottom, o.Bottom);
    }
};

}  // namespace vc::core::rendering
