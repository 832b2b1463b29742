#pragma once
// Names of the drawing tools.

#include <string_view>

#include "Core/Drawings/DrawingKind.h"

namespace vc::core::drawings {

struct DrawingKinds {
    // The Spanish name of the tool; "Rectángulo" for a value outside the enumeration.
    static std::string_view Label(DrawingKind kind) noexcept;

    // The enumeration member's name ("HorizontalLine"); empty outside the enumeration.
    static std::string_view MemberName(DrawingKind kind) noexcept;
};

}  // namespace vc::core::drawings
