#pragma once
// Inverse fair-value gaps ("ifvg"): young, not too tall fair-value gaps that a short run of candles
// in the crossing direction closes through; each lasts until a candle closes back through it.
// Closed part only.

#include <span>
#include <string_view>
#include <vector>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/Structure/InverseFairValueGap.h"
#include "Core/Indicators/Structure/InverseFvgSettings.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class InverseFvgIndicator final : public TypedIndicator<InverseFvgSettings> {
public:
    static constexpr std::string_view IndicatorKey = "ifvg";
    static constexpr int AtrPeriod = 14;
    static constexpr std::string_view BullFill = "#332ea67a";
    static constexpr std::string_view BullBorder = "#e62ea67a";
    static constexpr std::string_view BearFill = "#33d6584f";
    static constexpr std::string_view BearBorder = "#e6d6584f";

    std::string_view Key() const override;
    std::string_view Title() const override { return "iFVG"; }

    // Ended gaps in the order they ended (those ending on one candle newest first), then the active
    // ones in creation order; only the active ones without ShowEnded.
    static std::vector<InverseFairValueGap> Detect(std::span<const market::FootprintCandle> candles, double tickSize,
                                                   const InverseFvgSettings& settings);

    static Overlay BuildOverlay(const std::vector<InverseFairValueGap>& gaps, bool showOriginFvg = true);

    using TypedIndicator::ComputeClosed;
    Overlay ComputeClosed(const IndicatorInput& input, const InverseFvgSettings& settings) const override;
};

}  // namespace vc::core::indicators
