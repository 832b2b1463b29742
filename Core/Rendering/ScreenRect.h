#pragma once

#include "Core/Common/Numeric.h"

namespace vc::core::rendering {

// A rectangle in control pixels: left, top, width, height. A point on an edge is inside.
struct ScreenRect {
    double X = 0;
    double Y = 0;
    double Width = 0;
    double Height = 0;

    double Right() const noexcept { return X + Width; }
    double Bottom() const noexcept { return Y + Height; }
    bool Contains(double x, double y) const noexcept { return x >= X && x <= X + Width && y >= Y && y <= Y + Height; }

    bool operator==(const ScreenRect& o) const noexcept {
        using common::SameDouble;
        return SameDouble(X, o.X) && SameDouble(Y, o.Y) && SameDouble(Width, o.Width) && SameDouble(Height, o.Height);
    }
};

}  // namespace vc::core::rendering
