#pragma once
// Fair-value gaps ("fvg") in the closed candles, each open until a later candle trades back to its
// far edge. Closed part only.

#include <span>
#include <string_view>
#include <vector>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/Structure/FairValueGap.h"
#include "Core/Indicators/Structure/FvgSettings.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class FvgIndicator final : public TypedIndicator<FvgSettings> {
public:
    static constexpr std::string_view IndicatorKey = "fvg";
    static constexpr std::string_view BullFill = "#3d2ea67a";
    static constexpr std::string_view BullBorder = "#8c2ea67a";
    static constexpr std::string_view BearFill = "#3dd6584f";
    static constexpr std::string_view BearBorder = "#8cd6584f";

    std::string_view Key() const override;
    std::string_view Title() const override { return "FVG"; }

    // Filled gaps in the order they were filled, then the open ones in creation order (only the
    // open ones without ShowFilled). A gap must be wider than MinGapTicks less half a tick.
    static std::vector<FairValueGap> Detect(std::span<const market::FootprintCandle> candles, double tickSize,
                                            const FvgSettings& settings);

    static Overlay BuildOverlay(const std::vector<FairValueGap>& gaps);

    using TypedIndicator::ComputeClosed;
    Overlay ComputeClosed(const IndicatorInput& input, const FvgSettings& settings) const override;
};

}  // namespace vc::core::indicators
