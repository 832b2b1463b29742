#pragma once
// What the user has set on a chart's view: zoom, scroll, vertical scale and the optional parts.

namespace vc::core::rendering {

struct ChartView {
    double Zoom = 1.2;               // column pitch and base row height (15 px × Zoom)
    double ScrollCandles = 0;        // candles between the view's right end and the newest candle
    double VerticalOffsetTicks = 0;  // shift of the price window when AutoFit is off; up is positive
    bool ShowContractNumbers = true;
    bool AutoFit = true;
    double VerticalScale = 1.0;  // used when AutoFit is off
    bool AutoZoom = false;
    double NumbersMinZoom = 0.5;
    bool ShowBarStats = true;
    bool ShowVolumePanel = true;
    bool ShowHud = true;

    bool operator==(const ChartView&) const = default;
};

}  // namespace vc::core::rendering
