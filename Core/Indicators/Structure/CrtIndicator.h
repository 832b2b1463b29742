#pragma once

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/Structure/CrtSettings.h"

namespace vc::core::indicators {

// The catalogue entry that switches on the candle-range pattern analysis of a chart and carries
// its options. It draws nothing through overlays: the chart engine, the renderer, the tick
// backtest and the entry alerts read its settings. At most one per chart.
class CrtIndicator final : public TypedIndicator<CrtSettings> {
public:
    static constexpr std::string_view IndicatorKey = "crt";

    std::string_view Key() const override;
    std::string_view Title() const override { return "CRT (Candle Range Theory)"; }
    bool AllowsSeveral() const override { return false; }
};

}  // namespace vc::core::indicators
