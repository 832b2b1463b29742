#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/OrderFlow/EaseReading.h"
#include "Core/Indicators/OrderFlow/EaseSettings.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

// Ease of movement per aggressive volume ("ease"): per candle, the ticks travelled up from the open
// per contract bought and down per contract sold, each against the median of the preceding
// candles, as bars in the strip under the chart; a side clearly easier than usual while the other
// is not is confirmed.
class EaseIndicator final : public TypedIndicator<EaseSettings> {
public:
    static constexpr std::string_view IndicatorKey = "ease";
    static constexpr int MinBaselineSamples = 10;
    static constexpr std::string_view BullishColor = "#3ddc97";
    static constexpr std::string_view BearishColor = "#ff6b5e";
    static constexpr std::string_view FadedAlpha = "99";

    struct Raw {
        double Bullish = 0;
        double Bearish = 0;
    };

    enum class Side { Bullish, Bearish };

    using Readings = std::map<double, EaseReading>;  // by candle open time

    std::string_view Key() const override { return IndicatorKey; }
    std::string_view Title() const override { return "Facilidad"; }
    bool HasLivePart() const override { return true; }

    using TypedIndicator::ComputeClosed;
    using TypedIndicator::ComputeLive;
    Overlay ComputeClosed(const IndicatorInput& input, const EaseSettings& settings) const override;
    Overlay ComputeLive(const IndicatorInput& input, const EaseSettings& settings) const override;

    // Ticks up from the open per contract bought, ticks down per contract sold; 0 without them.
    static Raw RawEase(const market::FootprintCandle& candle) noexcept;

    // `value` over the median of the side's positive values among the `window` positions before
    // `position`; 0 for a value of 0 or less or with fewer than MinBaselineSamples of them.
    static double AgainstMedian(std::size_t position, std::span<const Raw> raw, int window, Side side, double value);

    static EaseReading Evaluate(std::size_t position, std::span<const Raw> raw, const EaseSettings& settings);

    // The readings with a value of the candles from `first` (clamped to the list) to the end.
    static Readings Analyze(std::span<const market::FootprintCandle> candles, const EaseSettings& settings,
                            std::size_t first);

    static Overlay BuildOverlay(const Readings& readings, const EaseSettings& settings);

    // The colour itself when confirmed, else the same colour at the faded alpha.
    static std::string ColorOf(std::string_view color, bool confirmed);
};

}  // namespace vc::core::indicators
