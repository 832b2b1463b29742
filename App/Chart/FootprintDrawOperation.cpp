/*
 * Tells whether two prepared chart frames are alike and paints a frame. Painting gathers the
 * frame's optional parts into one FrameOverlays and passes it with the snapshot, layout and
 * crosshair to the renderer.
 */
#include "App/Chart/FootprintDrawOperation.h"

#include "App/Chart/FootprintRenderer.h"

namespace vc::app::chart {

bool FootprintDrawOperation::Equals(const FootprintDrawOperation& other) const noexcept {
    // Snapshot and MacroEvents are shared pointers, so equal content at another address counts as
    // different. A frame with Trading set does not even equal itself.
    return Snapshot == other.Snapshot && Layout == other.Layout && Crosshair == other.Crosshair &&
           PendingRange == other.PendingRange && !Trading && !other.Trading && MacroEvents == other.MacroEvents &&
           Trades == other.Trades && Crt == other.Crt && BarTimer == other.BarTimer &&
           CrtStatistics == other.CrtStatistics && NotLive == other.NotLive && Gamma == other.Gamma &&
           Drawings == other.Drawings && Legend == other.Legend && Inset == other.Inset && LabelsGiveWayTo == other.LabelsGiveWayTo && ChartStyle == other.ChartStyle &&
           FootprintMode == other.FootprintMode && CandlePointOfControl == other.CandlePointOfControl &&
           AmountsHidden == other.AmountsHidden;
}

void FootprintDrawOperation::RenderDirect(QPainter& canvas) const {
    // Without a snapshot or renderer the canvas stays untouched, background included.
    if (!Snapshot || !Renderer) return;
    FrameOverlays overlays;
    overlays.Pending = PendingRange;
    overlays.MacroLines = MacroEvents;
    overlays.Trades = Trades;
    overlays.Trading = Trading;
    overlays.Crt = Crt;
    overlays.BarTimer = BarTimer;
    overlays.ClockStopped = NotLive;
    overlays.CrtStatistics = CrtStatistics;
    overlays.Gamma = Gamma;
    overlays.Drawings = Drawings;
    overlays.Legend = Legend;
    overlays.Inset = Inset;
    overlays.LabelsGiveWayTo = LabelsGiveWayTo;
    // The style switches are not passed: Render reads the renderer's own.
    Renderer->Render(canvas, *Snapshot, Layout, Crosshair, overlays);
}

}  // namespace vc::app::chart
