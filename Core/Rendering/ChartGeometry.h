#pragma once
// The arithmetic of a chart frame: column pitch and widths by zoom, which candles are visible, the
// scroll and offset that keep the pointer's candle and price in place, and the frame layout.

#include <cstdint>
#include <optional>
#include <utility>

#include "Core/Market/PriceBarList.h"
#include "Core/Rendering/ChartView.h"
#include "Core/Rendering/FootprintLayout.h"

namespace vc::core::rendering {

class ChartGeometry {
public:
    static constexpr double MinPlotHeight = 1;
    static constexpr double AutoFitFill = 0.9;
    static constexpr double AutoFitMinScale = 0.001;
    static constexpr double AutoFitMaxScale = 100;
    static constexpr double FollowBand = 0.3;  // of the visible rows, each side of the last close
    static constexpr double MinZoom = 0.01;
    static constexpr double MaxZoom = 3;

    struct Window {
        int Start = 0;
        int End = 0;
        int LeftPad = 0;  // empty slots left of the first candle
        bool operator==(const Window&) const = default;
    };

    static double OscillatorHeight(double height, int panels) noexcept;
    static double VolumePanelHeight(double height) noexcept;
    static double ColumnPitch(double zoom) noexcept;
    static double ColumnWidth(double zoom) noexcept;
    static double BodyWidth(double zoom) noexcept;
    static int ColumnsThatFit(double width, double zoom) noexcept;
    static double RightFlushInset(double width, double zoom) noexcept;
    static double ZoomToFit(int candleCount, double width) noexcept;
    static int FurthestPast(int candleCount) noexcept { return candleCount - 1 > 0 ? candleCount - 1 : 0; }

    // Scroll limits: into the future until only the newest candle is left at the left edge, into
    // the past until only the oldest is left at the right edge.
    static double ClampScroll(double scrollCandles, int candleCount, double width, double zoom) noexcept;

    static Window VisibleWindow(int candleCount, double width, const ChartView& view) noexcept;
    // Start and end of the visible window.
    static std::pair<int, int> VisibleRange(int candleCount, double width, const ChartView& view) noexcept {
        const Window w = VisibleWindow(candleCount, width, view);
        return {w.Start, w.End};
    }

    // The scroll after a zoom change that keeps the candle under pointerX in place.
    static double ScrollKeepingPointer(int candleCount, double width, const ChartView& before, double zoomAfter,
                                       double pointerX) noexcept;

    // The vertical offset after a row-height change that keeps the price under pointerY in place.
    static double VerticalOffsetKeepingPointer(const FootprintLayout& layout, double offsetBefore, double newRowHeight,
                                               double pointerY) noexcept;

    // The layout of a frame, none for an empty list, a width of 78 px or less or no height.
    // followedPrice belongs to the caller, who keeps it between frames: it holds the price the
    // window follows while the visible range does not fit. newestAbove: with the fit automatic and
    // the newest candle in view, the y (px) its column stays above (what lies over the plot's foot):
    // the rows are made smaller, the range's top kept where the fit puts it, as far as that needs.
    static std::optional<FootprintLayout> Compute(market::PriceBarList candles, double tickSize, double width,
                                                  double height, const ChartView& view,
                                                  std::optional<double>& followedPrice, int oscillatorPanels = 0,
                                                  std::optional<double> newestAbove = std::nullopt);
};

}  // namespace vc::core::rendering
