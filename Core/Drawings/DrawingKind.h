/*
 * Enumerates the drawing tools with explicit numbers and supplies an array for looping over them.
 */
#pragma once

#include <array>
#include <string_view>

namespace vc::core::drawings {

// The drawing tools, in value order.
enum class DrawingKind {
    HorizontalLine = 0,
    HorizontalRay = 1,
    TrendLine = 2,
    FibRetracement = 3,
    FibExtension = 4,
    Rectangle = 5,
    Long = 6,
    Short = 7,
};

// A new enumerator needs an entry and a larger size here too, since nothing derives this array
// from the enumeration.
inline constexpr std::array<DrawingKind, 8> AllDrawingKinds = {
    DrawingKind::HorizontalLine, DrawingKind::HorizontalRay, DrawingKind::TrendLine, DrawingKind::FibRetracement,
    DrawingKind::FibExtension,   DrawingKind::Rectangle,     DrawingKind::Long,      DrawingKind::Short,
};

}  // namespace vc::core::drawings
