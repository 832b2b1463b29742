#pragma once
// Binds a trading panel to the chart it trades from: the panel's state, bracket plans and
// break-even watch go to the chart after every change, and the chart's order requests, drags and
// close boxes go to the panel. A refusal of a chart request takes the dragged lines back.

namespace vc::app::chart {
class FootprintChartControl;
}

namespace vc::app::trading {

class TradingPanel;

class ChartTradingLink {
public:
    static void Connect(TradingPanel* panel, chart::FootprintChartControl* chart);
    // The panel's current state, plans and watch on the chart.
    static void ShowState(const TradingPanel& panel, chart::FootprintChartControl& chart);
};

}  // namespace vc::app::trading
