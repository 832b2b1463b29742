#pragma once

#include "Core/Drawings/DrawingPoint.h"
#include "Core/Drawings/Measurement.h"

namespace vc::core::drawings {

// The measure drag of a frame: where it began, where the pointer is, and the distance.
struct MeasureView {
    DrawingPoint Origin;
    DrawingPoint Current;
    Measurement Result;

    bool operator==(const MeasureView&) const = default;
};

}  // namespace vc::core::drawings
