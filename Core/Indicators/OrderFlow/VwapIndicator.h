#pragma once

#include <string>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/OrderFlow/VwapSettings.h"

namespace vc::core::indicators {

// The volume-weighted average price ("vwap") as one line that restarts every trading day, week or
// month. The closed part joins the closed candles; the live part is the segment into the forming
// candle, with the sums of its period counted again on every publish.
class VwapIndicator final : public TypedIndicator<VwapSettings> {
public:
    static constexpr std::string_view IndicatorKey = "vwap";

    std::string_view Key() const override { return IndicatorKey; }
    std::string_view Title() const override { return "VWAP"; }
    bool HasLivePart() const override { return true; }

    // "(diario)", "(semanal)" or "(mensual)"; "" for other settings.
    std::string Describe(const IndicatorSettings& settings) const override;

    using TypedIndicator::ComputeClosed;
    using TypedIndicator::ComputeLive;
    Overlay ComputeClosed(const IndicatorInput& input, const VwapSettings& settings) const override;
    Overlay ComputeLive(const IndicatorInput& input, const VwapSettings& settings) const override;
};

}  // namespace vc::core::indicators
