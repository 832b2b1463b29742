#pragma once
// One prepared chart frame: immutable, made on the UI thread, painted on the render thread. Two
// frames compare equal when they would paint the same picture; bounds, recorder and origin are
// not compared.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QRectF>

#include "Core/Engine/ChartSnapshot.h"
#include "Core/Rendering/CrosshairInfo.h"
#include "Core/Rendering/FootprintLayout.h"
#include "Core/Rendering/PendingRange.h"

class QPainter;

namespace vc::app::chart {

class FootprintRenderer;

struct FootprintDrawOperation {
    std::shared_ptr<const core::engine::ChartSnapshot> Snapshot;
    std::shared_ptr<FootprintRenderer> Renderer;
    // Gets each painted frame's duration in milliseconds; none in normal use.
    std::function<void(double)> RenderTimes;
    std::uintptr_t Origin = 0;  // names the chart
    bool NotLive = false;
    core::rendering::FootprintLayout Layout;
    std::optional<core::rendering::CrosshairInfo> Crosshair;
    std::optional<core::rendering::PendingRange> PendingRange;
    QRectF Bounds;

    bool Equals(const FootprintDrawOperation& other) const noexcept;

    // Paints the frame onto the canvas (render thread).
    void RenderDirect(QPainter& canvas) const;
};

}  // namespace vc::app::chart
