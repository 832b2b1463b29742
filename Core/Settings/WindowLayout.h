#pragma once
// The layout of one chart window.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Common/FieldTable.h"
#include "Core/Settings/ChartStyle.h"
#include "Core/Settings/ChartZoomState.h"

namespace vc::core::settings {

struct WindowLayout {
    std::string Symbol;
    std::string TimeframeCode;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    double Width = 0;  // the window never records less than 300
    double Height = 0;
    bool IsMaximized = false;
    bool LeftPanelVisible = true;
    std::vector<std::string> SideTimeframes;      // top, bottom; "" = none recorded for that pane
    std::vector<std::int32_t> SideHistoryDays;    // top, bottom
    std::int32_t HistoryDays = 0;                 // 0 = the default
    std::vector<ChartZoomState> ChartZooms;       // main chart, top pane, bottom pane
    std::vector<bool> DrawingToolbarsCollapsed;   // same order
    double ChartsSplit = 0;                       // share of the width of the main chart column; 0 = not recorded
    double SideSplit = 0;                         // share of the side column's height of the top pane; 0 = not recorded
    double LeftPanelWidth = 0;                    // 0 = not recorded
    bool FootprintMode = true;
    ChartStyle Style = ChartStyle::Candles;
    // The key of the window's strategies files ("strategies_" + key + ".json"); "" = not recorded.
    std::string StrategiesKey;
    bool TradingPanelVisible = false;             // the main chart's trading panel open
    std::vector<bool> LegendsUnfolded;            // the indicator legends, in the order of ChartZooms
    std::string LeftPanelTab;                     // the header of the left panel's chosen tab; "" = not recorded

    // The window an empty workspace opens: "ES", "M5", 1100 x 700 at 0, 0.
    static WindowLayout DefaultWindow();

    // The members in the file's order and with its keys.
    static const common::FieldTable<WindowLayout>& Fields();

    bool operator==(const WindowLayout&) const = default;
};

}  // namespace vc::core::settings
