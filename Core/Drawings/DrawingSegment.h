#pragma once

#include "Core/Rendering/ScreenPoint.h"

namespace vc::core::drawings {

// One straight piece of a drawing on screen.
struct DrawingSegment {
    rendering::ScreenPoint A;
    rendering::ScreenPoint B;

    bool operator==(const DrawingSegment&) const = default;
};

}  // namespace vc::core::drawings
