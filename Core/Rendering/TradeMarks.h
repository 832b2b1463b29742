#pragma once
// The journal's closed trades on a chart frame: where their entry and exit marks go, which mark
// lies under the pointer, and the tooltip of a trade. Stateless.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Core/Brokers/ClosedTrade.h"
#include "Core/Indicators/Classic/TradesOnChartSettings.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Core/Rendering/TradeMark.h"

namespace vc::core::common {
class TimeZone;
}

namespace vc::core::rendering {

class TradeMarks {
public:
    // The marks of the trades the settings show whose span from entry to exit reaches the visible
    // time range and the plot (x from 0 to rightEdge), in the order of the trades, each point at the
    // centre of its price row.
    static std::vector<TradeMark> Layout(std::span<const brokers::ClosedTrade> trades,
                                         const indicators::TradesOnChartSettings& settings, double rightEdge,
                                         const OverlayProjection& projection);

    // How far from a mark's point the pointer still hits it: half the arrow and 2 px, at least 6 px.
    static double PointerRadius(const indicators::TradesOnChartSettings& settings) noexcept;

    // The last mark whose entry, or with ShowExit whose exit, lies within the pointer radius of
    // (x, y) on both axes; none without one.
    static std::optional<TradeMark> MarkAt(std::span<const TradeMark> marks,
                                           const indicators::TradesOnChartSettings& settings, double x, double y);

    // Four lines: side, quantity, traded symbol and origin; entry → exit price ("0.00###"); entry
    // time "dd/MM HH:mm:ss" → exit time "HH:mm:ss" in the zone; the trade's result.
    static std::string TooltipOf(const brokers::ClosedTrade& trade, const common::TimeZone& zone);

    // The same on the computer's local clock.
    static std::string TooltipOf(const brokers::ClosedTrade& trade);
};

}  // namespace vc::core::rendering
