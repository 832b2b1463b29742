#pragma once
// The layout of one chart frame: visible candles, column and row sizes, the price window and the
// bands below the plot. From the top: price plot, oscillator panels, volume panel, a bar-statistics
// strip (none where bar statistics are off) and a time-axis strip; the price axis lies right of
// AxisLeft.

#include <cstdint>

#include "Core/Market/PriceMath.h"

namespace vc::core::rendering {

struct FootprintLayout {
    static constexpr double AxisWidth = 78;
    static constexpr double TimeAxisHeight = 26;
    static constexpr double BarStatsHeight = 34;

    int StartIndex = 0;  // first visible candle index
    int EndIndex = 0;    // one past the last visible candle index
    double ColumnWidth = 0;
    double ColumnPitch = 0;
    double BodyWidth = 0;
    double RowHeight = 0;  // one tick
    double PlotHeight = 0;
    double VolumeHeight = 0;
    double AxisLeft = 0;
    double Width = 0;
    double Height = 0;
    std::int32_t HighestTicks = 0;  // price of row 0
    std::int32_t LowestTicks = 0;
    double TickSize = 0;
    bool ShowNumbers = false;
    bool ShowFootprint = true;
    double LeftPadColumns = 0;  // empty slots before the first visible candle
    bool ShowBarStats = true;
    bool ShowHud = true;
    double LeftInset = 4;  // x of the first column slot
    double OscillatorHeight = 0;
    int OscillatorPanels = 0;
    // With the fit automatic, the vertical offset (ticks) that gives this window at this row height
    // once the fit is off: 0 but where the newest candle is kept above a line.
    double FitOffsetTicks = 0;

    bool operator==(const FootprintLayout&) const = default;

    // Top y of the row of a price.
    double TicksToTop(std::int32_t priceTicks) const noexcept {
        return (static_cast<double>(HighestTicks) - priceTicks) * RowHeight;
    }
    double PriceToTop(double price) const noexcept { return TicksToTop(market::PriceMath::PriceToTicks(price, TickSize)); }

    double ColumnLeft(int candleIndex) const noexcept {
        return (static_cast<double>(candleIndex) - StartIndex + LeftPadColumns) * ColumnPitch + LeftInset;
    }

    int VisibleCount() const noexcept { return EndIndex - StartIndex; }
    double VolumeTop() const noexcept { return PlotHeight + OscillatorHeight; }
    // The top of the time-axis strip.
    double TimeAxisTop() const noexcept {
        return PlotHeight + OscillatorHeight + VolumeHeight + (ShowBarStats ? BarStatsHeight : 0);
    }
    double OscillatorPanelHeight() const noexcept { return OscillatorPanels == 0 ? 0 : OscillatorHeight / OscillatorPanels; }
};

}  // namespace vc::core::rendering
