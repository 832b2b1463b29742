#pragma once
// What a frame shows besides the chart snapshot: the values the chart control hands to the
// renderer with each frame. Absent values paint nothing.

#include <memory>
#include <optional>
#include <vector>

#include "Core/Drawings/DrawingsOverlay.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Macro/MacroLine.h"
#include "Core/Rendering/CrtStatsHud.h"
#include "Core/Rendering/GammaOverlay.h"
#include "Core/Rendering/PendingRange.h"
#include "Core/Rendering/ScreenRect.h"
#include "Core/Rendering/TradesOverlay.h"
#include "Core/Rendering/TradingOverlay.h"

namespace vc::app::chart {

struct FrameOverlays {
    std::optional<core::rendering::PendingRange> Pending;  // a profile range being marked
    // The macro events of the visible time span, laid out on the frame's projection.
    std::shared_ptr<const std::vector<core::macro::MacroLine>> MacroLines;
    std::optional<core::rendering::TradesOverlay> Trades;    // executed trades
    std::optional<core::rendering::TradingOverlay> Trading;  // order, position and plan lines
    std::optional<core::indicators::CrtSettings> Crt;        // the defaults when absent
    std::optional<core::indicators::BarTimerSettings> BarTimer;  // the countdown, when on
    bool ClockStopped = false;  // not receiving live data: the countdown shows "--:--"
    std::optional<core::rendering::CrtStatsHud> CrtStatistics;
    std::optional<core::rendering::GammaOverlay> Gamma;  // gamma levels, regime box and status
    // The user's drawings, the one being created and the measure drag.
    std::optional<core::drawings::DrawingsOverlay> Drawings;
    // Where the indicator legend lies over the chart: the frame's texts keep out of it.
    std::optional<core::rendering::ScreenRect> Legend;
    // Where the lower-timeframe inset lies over the chart: the plot's labels keep out of it, and it
    // must keep out of the fixed texts.
    std::optional<core::rendering::ScreenRect> Inset;
    std::optional<core::rendering::ScreenRect> LabelsGiveWayTo;  // the inset's place the trading labels end left of
};

}  // namespace vc::app::chart
