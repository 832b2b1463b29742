#pragma once

#include "Core/Common/FieldTable.h"

namespace vc::core::settings {

// The zoom of one chart.
struct ChartZoomState {
    double Zoom = 0;           // horizontal zoom, greater than 0
    double VerticalScale = 0;  // greater than 0
    bool AutoFit = false;      // the price axis fits the visible candles

    // The zoom and the vertical scale within what the chart itself allows (its field limits).
    ChartZoomState Clamped() const;

    static const common::FieldTable<ChartZoomState>& Fields();
    bool operator==(const ChartZoomState&) const = default;
};

}  // namespace vc::core::settings
