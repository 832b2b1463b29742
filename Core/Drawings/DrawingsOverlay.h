#pragma once

#include <memory>
#include <optional>

#include "Core/Drawings/Drawing.h"
#include "Core/Drawings/MeasureView.h"

namespace vc::core::drawings {

// The user's marks of one frame: the drawings, the selected one, the drawing being created and
// the measure drag. The list compares by identity (the control hands over the same list until the
// drawings change), the rest by value.
struct DrawingsOverlay {
    std::shared_ptr<const DrawingList> Drawings;
    DrawingRef Selected;              // one of Drawings, or null
    std::optional<Drawing> Preview;   // completed with the pointer position
    std::optional<MeasureView> Measure;

    bool operator==(const DrawingsOverlay& other) const noexcept {
        return Drawings == other.Drawings && Selected == other.Selected && Preview == other.Preview &&
               Measure == other.Measure;
    }
};

}  // namespace vc::core::drawings
