#pragma once
// The scroll host of a trading panel beside a chart: the panel keeps its width and scrolls
// vertically when the window is too low for all its controls; the host is as wide as the panel
// (plus the scroll bar while it scrolls) and shows and hides with it.

#include <QScrollArea>

namespace vc::app::trading {

class TradingPanel;

class TradingPanelHost final : public QScrollArea {
public:
    explicit TradingPanelHost(TradingPanel* panel, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitWidth();

    TradingPanel* panel_;
};

}  // namespace vc::app::trading
