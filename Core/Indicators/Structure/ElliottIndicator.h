#pragma once
// Elliott waves ("elliott"): five-wave impulses and their corrections on the closed candles, and
// the wave in progress with a dashed running leg and a status badge. One per chart; closed part only.

#include <string>
#include <string_view>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/Structure/ElliottAnalysis.h"
#include "Core/Indicators/Structure/ElliottSettings.h"

namespace vc::core::indicators {

class ElliottIndicator final : public TypedIndicator<ElliottSettings> {
public:
    static constexpr std::string_view IndicatorKey = "elliott";
    static constexpr double LabelOffsetPixels = 12.0;

    std::string_view Key() const override;
    std::string_view Title() const override { return "Ondas de Elliott"; }
    bool AllowsSeveral() const override { return false; }

    // "(3 ATR)", "(2,5 ATR)": the ATR multiple in the user's (Spanish) number format.
    std::string Describe(const IndicatorSettings& settings) const override;

    static Overlay BuildOverlay(const ElliottAnalysis& analysis, const ElliottSettings& settings);

    using TypedIndicator::ComputeClosed;
    Overlay ComputeClosed(const IndicatorInput& input, const ElliottSettings& settings) const override;
};

}  // namespace vc::core::indicators
