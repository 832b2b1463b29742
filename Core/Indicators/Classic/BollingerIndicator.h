#pragma once

#include <span>
#include <vector>

#include "Core/Indicators/Classic/BollingerSettings.h"
#include "Core/Indicators/Framework/TypedIndicator.h"

namespace vc::core::indicators {

// Deviation bands ("bollinger"): the simple average of the closes with bands Multiplier population
// deviations above and below it; by default shown only while the heads-up display judges the
// market to be ranging.
class BollingerIndicator final : public TypedIndicator<BollingerSettings> {
public:
    static constexpr std::string_view IndicatorKey = "bollinger";

    using Candles = std::span<const market::FootprintCandle>;

    struct BandLines {
        std::vector<double> Middle;
        std::vector<double> Upper;
        std::vector<double> Lower;
    };

    std::string_view Key() const override;
    std::string_view Title() const override { return "Bandas de Bollinger"; }
    bool HasLivePart() const override { return true; }

    using TypedIndicator::ComputeClosed;
    using TypedIndicator::ComputeLive;
    Overlay ComputeClosed(const IndicatorInput& input, const BollingerSettings& settings) const override;
    // The three segments from the last closed candle to the forming one.
    Overlay ComputeLive(const IndicatorInput& input, const BollingerSettings& settings) const override;

    // With OnlyWhenRanging, while the input's heads-up display is there and not ranging.
    static bool IsHidden(const IndicatorInput& input, const BollingerSettings& settings);
    static bool IsHidden(const analysis::HudSnapshot* hud, const BollingerSettings& settings);
    std::optional<std::string> HiddenBecause(const analysis::HudSnapshot* hud,
                                             const IndicatorSettings& settings) const override;

    // Over max(period, 2) closes.
    static BandLines Bands(Candles candles, int period, double multiplier);

    // The upper band's segments, the lower band's and, with ShowMiddle, the middle line's, for the
    // candles first .. last.
    static Overlay Build(Candles candles, const BollingerSettings& settings, std::ptrdiff_t first,
                         std::ptrdiff_t last);
};

}  // namespace vc::core::indicators
