#pragma once

#include <span>
#include <vector>

#include "Core/Indicators/Classic/ParabolicSarSettings.h"
#include "Core/Indicators/Framework/TypedIndicator.h"

namespace vc::core::indicators {

// Wilder's parabolic stop-and-reverse ("psar"): one dot per candle from the second on, below price
// in an up trend and above it in a down trend, coloured by the trend.
class ParabolicSarIndicator final : public TypedIndicator<ParabolicSarSettings> {
public:
    static constexpr std::string_view IndicatorKey = "psar";

    using Candles = std::span<const market::FootprintCandle>;

    // The SAR and whether the trend is up after each candle; the first SAR is NaN.
    struct Series {
        std::vector<double> Sar;
        std::vector<bool> Up;
    };

    std::string_view Key() const override;
    std::string_view Title() const override { return "Parabolic SAR"; }
    bool HasLivePart() const override { return true; }

    using TypedIndicator::ComputeClosed;
    using TypedIndicator::ComputeLive;
    Overlay ComputeClosed(const IndicatorInput& input, const ParabolicSarSettings& settings) const override;
    // The forming candle's dot.
    Overlay ComputeLive(const IndicatorInput& input, const ParabolicSarSettings& settings) const override;

    static Series Compute(Candles candles, double start, double increment, double maximum);

    // The dots of candles max(first, 1) .. last, over the series of all the given candles.
    static Overlay Build(Candles candles, const ParabolicSarSettings& settings, std::ptrdiff_t first,
                         std::ptrdiff_t last);
};

}  // namespace vc::core::indicators
