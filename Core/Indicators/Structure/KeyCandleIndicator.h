#pragma once
// Key candles and significant breakouts ("key_candle"): breaks of confirmed pivot levels by a
// strong candle that leaves a fair-value gap, drawn as a solid level line, a gap box and an arrow
// on the confirming candle with an optional structure tag (BOS, pivot, CHoCH, S/E); levels broken
// without those conditions, and levels still waiting, as dashed lines. Closed part only.

#include <string>
#include <string_view>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/Structure/KeyCandleSettings.h"

namespace vc::core::indicators {

class KeyCandleIndicator final : public TypedIndicator<KeyCandleSettings> {
public:
    static constexpr std::string_view IndicatorKey = "key_candle";
    static constexpr double ArrowSize = 5.0;
    static constexpr double ArrowTickDistance = 4.0;
    static constexpr double LabelOffsetPixels = 24.0;
    static constexpr std::string_view ChochColor = "#FFFFA000";

    std::string_view Key() const override;
    std::string_view Title() const override { return "Key Candle"; }

    // The colour with this alpha in upper-case digits. A colour that cannot be read loses its
    // leading "#" characters and, at eight characters, its first two (so it still draws magenta).
    static std::string WithAlpha(std::string_view color, int alpha);

    using TypedIndicator::ComputeClosed;
    Overlay ComputeClosed(const IndicatorInput& input, const KeyCandleSettings& settings) const override;
};

}  // namespace vc::core::indicators
