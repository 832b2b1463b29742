#pragma once
// The inset over the main chart: the last candles of the next shorter timeframe, drawn by its own
// engine and chart, scaled to its height. It lies in the bottom-right corner of the price pane, or
// gives way to the chart's newest candle, last price and fixed texts (trading labels, heads-up
// display, legend): to the bottom-left corner, higher up a side at its size (into the top clearance
// where no place under it is clear), made smaller only where no place takes its size, or hidden
// while no place is left (InsetPlacement). The main chart's fit keeps its newest candle and last
// price above the inset's rows at the pane's foot (ClearAbove), and the trading labels on its rows
// end left of it on the right side, so that only the other texts send it elsewhere. Pointer input
// passes through it to the main chart.
// Hidden until the window switches it on. UI thread.

#include <memory>
#include <optional>
#include <vector>

#include <QFrame>

#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"
#include "Core/Rendering/InsetPlacement.h"
#include "Core/Rendering/ScreenRect.h"

namespace vc::core::chart {
class ChartEngine;
}

namespace vc::app::chart {

class FootprintChartControl;

class LowerTimeframeWindow final : public QFrame {
    Q_OBJECT
public:
    static constexpr int RightMargin = 84;
    static constexpr int LeftMargin = 8;
    static constexpr int BottomMargin = 146;
    // Extra chart width beyond the visible inside: the price axis, clipped away.
    static constexpr int HiddenAxisWidth = 78;
    // The top of the price pane the inset keeps clear (px): the header line, the legend's row, the
    // heads-up display's three rows under it, and the main chart's bar timer above the inset.
    static constexpr int TopClearance = 152;
    // The top it may rise to at its size where no place under TopClearance is clear: the texts there
    // keep it off the header, the legend and the heads-up display (px).
    static constexpr int CrowdedTopClearance = 8;
    static constexpr int MinShownHeight = 60;
    static constexpr int MinShownWidth = 160;

    // The parent is the layer over the main chart, as large as the chart.
    LowerTimeframeWindow(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe,
                         int publishIntervalMs, QWidget* parent = nullptr);
    ~LowerTimeframeWindow() override;

    // The size the user chose; the inset may show smaller. The same size again keeps its place.
    void SetSize(int width, int height);
    // Stays above the main chart's oscillator panels, so that it covers none of their lines and
    // captions.
    void FitPanes(double oscillatorHeight);
    // What of the main chart it must not cover, in chart pixels (from its newest frame), and the
    // texts that end left of it where it lies on the right side (the trading labels).
    void KeepClearOf(std::vector<core::rendering::ScreenRect> texts, std::vector<core::rendering::ScreenRect> givingWay);
    // Switched on by the window: shown while a place is left.
    void SetOn(bool on);
    bool IsOn() const noexcept { return on_; }
    // Shown in the bottom-right corner at its whole size, at the foot of the price pane, not giving
    // way to any text (the main chart's bar timer then sits above it).
    bool AtHome() const noexcept { return atHome_; }
    // Px from the main chart's foot to the inset's foot.
    int BottomOffset() const noexcept { return bottomOffset_; }
    // What the main chart's newest candle stays above, so that the bottom corners are clear of it and
    // of the last price: the top of the inset's rows there, less the gap kept to a text, in a layer
    // this wide and tall whose oscillator panels take this height. None while it is off or its room
    // there is too small for it.
    std::optional<double> ClearAbove(double layerWidth, double layerHeight, double oscillatorHeight) const;
    // Where the main chart's trading labels end left of it (on the right side,
    // InsetPlacement::GivesWay): where it lies, or the place it moves to once they have.
    std::optional<core::rendering::ScreenRect> TradingLabelsGiveWayTo() const;
    const std::shared_ptr<core::chart::ChartEngine>& Engine() const noexcept { return engine_; }
    FootprintChartControl* Chart() const noexcept { return chart_; }

Q_SIGNALS:
    // Moved, resized, shown or hidden by its placement.
    void Placed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<core::chart::ChartEngine> engine_;
    QWidget* clip_ = nullptr;
    FootprintChartControl* chart_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int bottomOffset_ = BottomMargin;
    bool on_ = false;
    std::vector<core::rendering::ScreenRect> keepClear_;
    std::vector<core::rendering::ScreenRect> givingWay_;
    std::optional<core::rendering::InsetPlacement::Place> place_;
    std::optional<core::rendering::ScreenRect> comingTo_;  // waiting for the labels to give way
    bool atHome_ = false;

    // Where it may lie in a layer of this size with its foot this far above the layer's.
    static core::rendering::ScreenRect Room(double layerWidth, double layerHeight, int bottomOffset);
    // Places it anew in its parent.
    void Replace();
};

}  // namespace vc::app::chart
