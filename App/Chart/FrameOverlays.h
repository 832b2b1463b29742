#pragma once
// What a frame shows besides the chart snapshot: the values the chart control hands to the
// renderer with each frame. Absent values paint nothing.

#include <optional>

#include "Core/Rendering/PendingRange.h"

namespace vc::app::chart {

struct FrameOverlays {
    std::optional<core::rendering::PendingRange> Pending;  // a profile range being marked
};

}  // namespace vc::app::chart
