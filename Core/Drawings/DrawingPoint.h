#pragma once

#include <memory>
#include <vector>

#include "Core/Common/Numeric.h"

namespace vc::core::drawings {

// An anchor of a drawing in chart coordinates.
struct DrawingPoint {
    double Time = 0;   // epoch seconds, on the scale of candle open times
    double Price = 0;

    bool operator==(const DrawingPoint& other) const noexcept {
        return common::SameDouble(Time, other.Time) && common::SameDouble(Price, other.Price);
    }
};

// The points of a drawing: a shared immutable list, so that two drawings compare their points by
// identity.
using DrawingPoints = std::shared_ptr<const std::vector<DrawingPoint>>;

inline DrawingPoints MakePoints(std::vector<DrawingPoint> points) {
    return std::make_shared<const std::vector<DrawingPoint>>(std::move(points));
}

}  // namespace vc::core::drawings
