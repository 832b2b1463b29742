#include "App/Chart/FootprintDrawOperation.h"

#include "App/Chart/FootprintRenderer.h"

namespace vc::app::chart {

bool FootprintDrawOperation::Equals(const FootprintDrawOperation& other) const noexcept {
    return Snapshot == other.Snapshot && Layout == other.Layout && Crosshair == other.Crosshair &&
           PendingRange == other.PendingRange && NotLive == other.NotLive;
}

void FootprintDrawOperation::RenderDirect(QPainter& canvas) const {
    if (!Snapshot || !Renderer) return;
    FrameOverlays overlays;
    overlays.Pending = PendingRange;
    Renderer->Render(canvas, *Snapshot, Layout, Crosshair, overlays);
}

}  // namespace vc::app::chart
