#pragma once
// The inset in the main chart's bottom-right corner: the last candles of the next shorter
// timeframe, drawn by its own engine and chart. Pointer input passes through it to the main
// chart. Hidden until the window shows it. UI thread.

#include <memory>

#include <QFrame>

#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::chart {
class ChartEngine;
}

namespace vc::app::chart {

class FootprintChartControl;

class LowerTimeframeWindow final : public QFrame {
    Q_OBJECT
public:
    static constexpr int RightMargin = 84;
    static constexpr int BottomMargin = 146;
    // Extra chart width beyond the visible inside: the price axis, clipped away.
    static constexpr int HiddenAxisWidth = 78;

    LowerTimeframeWindow(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe,
                         int publishIntervalMs, QWidget* parent = nullptr);
    ~LowerTimeframeWindow() override;

    // The size the user chose; FitPanes may show it shorter.
    void SetSize(int width, int height);
    // Above the main chart's oscillator panels, so that it covers none of their lines and captions,
    // and no taller than leaves the top of the price pane (header line, heads-up display) clear:
    // sets its holder's bottom margin and its shown height for a chart this high.
    void FitPanes(double chartHeight, double oscillatorHeight);
    // Px from the main chart's foot to the inset's foot.
    int BottomOffset() const noexcept { return bottomOffset_; }
    // The top of the price pane the inset keeps clear (px): the header line, the legend's row, the
    // heads-up display's three rows under it, and the main chart's bar timer above the inset.
    static constexpr int TopClearance = 152;
    static constexpr int MinShownHeight = 60;
    const std::shared_ptr<core::chart::ChartEngine>& Engine() const noexcept { return engine_; }
    FootprintChartControl* Chart() const noexcept { return chart_; }

private:
    std::shared_ptr<core::chart::ChartEngine> engine_;
    QWidget* clip_ = nullptr;
    FootprintChartControl* chart_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int bottomOffset_ = BottomMargin;
    double chartHeight_ = 0;  // of the last FitPanes; 0 before it

    void ApplyHeight(int height);
};

}  // namespace vc::app::chart
