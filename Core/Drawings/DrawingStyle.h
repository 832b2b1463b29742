#pragma once

#include <string>

#include "Core/Common/Numeric.h"
#include "Core/Drawings/DrawingLineStyle.h"

namespace vc::core::drawings {

// How a drawing is stroked; colours are "#" and six hexadecimal digits.
struct DrawingStyle {
    static constexpr const char* DefaultColor = "#f2cc60";      // new Fibonacci drawings
    static constexpr const char* DefaultTextColor = "#ffffff";
    static constexpr const char* LineColor = "#1f6feb";         // new lines and rectangles
    static constexpr const char* PositionLineColor = "#c9d1d9";  // new positions
    static constexpr double DefaultWidth = 1.5;
    static constexpr double MinWidth = 1.0;
    static constexpr double MaxWidth = 8.0;

    std::string Color = DefaultColor;
    double Width = DefaultWidth;
    DrawingLineStyle LineStyle = DrawingLineStyle::Solid;
    std::string TextColor = DefaultTextColor;

    bool operator==(const DrawingStyle& other) const noexcept {
        return Color == other.Color && common::SameDouble(Width, other.Width) && LineStyle == other.LineStyle &&
               TextColor == other.TextColor;
    }
};

}  // namespace vc::core::drawings
