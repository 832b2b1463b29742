#pragma once
// One prepared chart frame: immutable, made on the UI thread, painted on the render thread. Two
// frames compare equal when they would paint the same picture (the renderer's style switches and
// the amount-privacy switch included); bounds, recorder and origin are not compared, and a frame
// with trading lines never equals another one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QRectF>

#include "Core/Chart/ChartSnapshot.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Macro/MacroLine.h"
#include "Core/Rendering/CrosshairInfo.h"
#include "Core/Rendering/CrtStatsHud.h"
#include "Core/Rendering/FootprintLayout.h"
#include "Core/Drawings/DrawingsOverlay.h"
#include "Core/Rendering/GammaOverlay.h"
#include "Core/Rendering/PendingRange.h"
#include "Core/Rendering/ScreenRect.h"
#include "Core/Rendering/TradesOverlay.h"
#include "Core/Rendering/TradingOverlay.h"

class QPainter;

namespace vc::app::chart {

class FootprintRenderer;

struct FootprintDrawOperation {
    std::shared_ptr<const core::chart::ChartSnapshot> Snapshot;
    std::shared_ptr<FootprintRenderer> Renderer;
    // Gets each painted frame's duration in milliseconds; none in normal use.
    std::function<void(double)> RenderTimes;
    std::optional<core::rendering::TradingOverlay> Trading;
    // Compared by identity: the control hands the same list until the events change.
    std::shared_ptr<const std::vector<core::macro::MacroLine>> MacroEvents;
    std::optional<core::rendering::TradesOverlay> Trades;
    std::optional<core::indicators::CrtSettings> Crt;
    std::optional<core::indicators::BarTimerSettings> BarTimer;
    std::optional<core::rendering::CrtStatsHud> CrtStatistics;
    std::optional<core::rendering::GammaOverlay> Gamma;
    std::optional<core::drawings::DrawingsOverlay> Drawings;  // drawings, preview and measure
    std::optional<core::rendering::ScreenRect> Legend;        // the legend's place over the chart
    std::optional<core::rendering::ScreenRect> Inset;         // the lower-timeframe inset's place
    // The inset's place the trading labels end left of: where it lies, or where it moves to next.
    std::optional<core::rendering::ScreenRect> LabelsGiveWayTo;
    std::uintptr_t Origin = 0;  // names the chart
    bool NotLive = false;       // the chart receives no live data: the bar timer's clock stops
    core::rendering::FootprintLayout Layout;
    std::optional<core::rendering::CrosshairInfo> Crosshair;
    std::optional<core::rendering::PendingRange> PendingRange;
    // The renderer's switches and the amount-privacy switch when the frame was prepared.
    int ChartStyle = 0;
    bool FootprintMode = true;
    bool CandlePointOfControl = false;
    bool AmountsHidden = false;
    QRectF Bounds;

    bool Equals(const FootprintDrawOperation& other) const noexcept;

    // Paints the frame onto the canvas (render thread).
    void RenderDirect(QPainter& canvas) const;
};

}  // namespace vc::app::chart
