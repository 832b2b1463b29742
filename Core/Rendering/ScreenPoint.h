#pragma once

namespace vc::core::rendering {

// A point in the chart control's pixels.
struct ScreenPoint {
    double X = 0;
    double Y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

}  // namespace vc::core::rendering
