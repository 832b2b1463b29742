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

    void SetSize(int width, int height);
    const std::shared_ptr<core::chart::ChartEngine>& Engine() const noexcept { return engine_; }
    FootprintChartControl* Chart() const noexcept { return chart_; }

private:
    std::shared_ptr<core::chart::ChartEngine> engine_;
    QWidget* clip_ = nullptr;
    FootprintChartControl* chart_ = nullptr;
};

}  // namespace vc::app::chart
