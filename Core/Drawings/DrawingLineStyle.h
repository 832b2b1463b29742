/*
 * Numbers the line styles; the store also accepts "1" and "2" as text.
 */
#pragma once

namespace vc::core::drawings {

enum class DrawingLineStyle {
    Solid = 0,
    Dashed = 1,
    Dotted = 2,
};

}  // namespace vc::core::drawings
