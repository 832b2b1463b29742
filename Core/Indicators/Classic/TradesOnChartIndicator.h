#pragma once

#include "Core/Indicators/Classic/TradesOnChartSettings.h"
#include "Core/Indicators/Framework/TypedIndicator.h"

namespace vc::core::indicators {

// The catalogue entry that puts the journal's closed trades on a chart and carries how they are
// shown. It draws nothing through overlays: the chart lays the trades out itself. At most one per
// chart.
class TradesOnChartIndicator final : public TypedIndicator<TradesOnChartSettings> {
public:
    static constexpr std::string_view IndicatorKey = "trades_on_chart";

    std::string_view Key() const override;
    std::string_view Title() const override { return "Trades on Chart"; }
    bool AllowsSeveral() const override { return false; }
};

}  // namespace vc::core::indicators
