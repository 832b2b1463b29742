#pragma once

#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Indicators/Framework/TypedIndicator.h"

namespace vc::core::indicators {

// The catalogue entry through which a chart keeps the settings of its gamma levels; the chart
// draws the levels with its own code, so both computations give the empty overlay. At most one
// per chart.
class GammaLevelsIndicator final : public TypedIndicator<gamma::GammaLevelsSettings> {
public:
    static constexpr std::string_view IndicatorKey = "gamma_levels";

    std::string_view Key() const override;
    std::string_view Title() const override { return "Niveles de gamma (GEX)"; }
    bool AllowsSeveral() const override { return false; }
};

}  // namespace vc::core::indicators
