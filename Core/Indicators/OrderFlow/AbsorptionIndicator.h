#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/OrderFlow/AbsorptionSettings.h"
#include "Core/Indicators/OrderFlow/CandleAbsorption.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

// Signs that aggressive trading was absorbed by passive orders ("absorption"): a large share of a
// candle's volume in its close-side wick, and a strongly one-sided delta while the close sits on
// the other side of the range (effort against result).
class AbsorptionIndicator final : public TypedIndicator<AbsorptionSettings> {
public:
    static constexpr std::string_view IndicatorKey = "absorption";

    static constexpr int SellAbsorbed = 1;
    static constexpr int BuyAbsorbed = -1;
    static constexpr int NoEffortSignal = 0;
    static constexpr double MinColumnPitchForLabels = 12.0;
    static constexpr double WickArrowSize = 4.0;
    static constexpr double EffortArrowSize = 6.0;
    static constexpr std::string_view SellAbsorbedColor = "#00ffff";
    static constexpr std::string_view BuyAbsorbedColor = "#ff00ff";
    static constexpr std::string_view SellAbsorbedLabel = "ABS ▲";
    static constexpr std::string_view BuyAbsorbedLabel = "ABS ▼";
    // By WickDominance: Ask, Bid, Balanced.
    static constexpr std::array<std::string_view, 3> DominanceColors = {"#32cd32", "#ff0000", "#ffff00"};

    // Volumes of the levels of a close-side wick.
    struct WickVolume {
        double Volume = 0;
        double BuyVolume = 0;
        double SellVolume = 0;
        int Levels = 0;
    };

    // The sum of |delta| of the candles from+1 to to.
    using EffortSum = std::function<double(std::int64_t from, std::int64_t to)>;

    using Signals = std::map<double, CandleAbsorption>;  // by candle open time

    std::string_view Key() const override { return IndicatorKey; }
    std::string_view Title() const override { return "Absorciones"; }
    bool HasLivePart() const override { return true; }

    using TypedIndicator::ComputeClosed;
    using TypedIndicator::ComputeLive;
    Overlay ComputeClosed(const IndicatorInput& input, const AbsorptionSettings& settings) const override;
    Overlay ComputeLive(const IndicatorInput& input, const AbsorptionSettings& settings) const override;

    // The close-side wick is the upper one when the candle closes at or above its open.
    static bool UsesUpperWick(const market::FootprintCandle& candle) noexcept;
    // The close-side wick as a percentage of the range, measured from the close; 0 without range.
    static double WickSizePercent(const market::FootprintCandle& candle) noexcept;
    // The levels from one tick beyond the close to the high (or from the low to one tick below it).
    static WickVolume MeasureWick(const market::FootprintCandle& candle) noexcept;

    static std::optional<WickAbsorption> DetectWickAbsorption(const market::FootprintCandle& candle,
                                                              const AbsorptionSettings& settings) noexcept;

    // Entry 0 is 0; entry i adds |delta| of candle i to entry i − 1.
    static std::vector<double> BuildAbsoluteDeltaPrefix(std::span<const market::FootprintCandle> candles);

    static int EvaluateEffortResult(std::int64_t index, const market::FootprintCandle& candle, const EffortSum& sum,
                                    const AbsorptionSettings& settings);
    // The same with the window sums taken from running sums: NaN when the window leaves the list.
    static int EvaluateEffortResult(std::int64_t index, const market::FootprintCandle& candle,
                                    std::span<const double> prefix, const AbsorptionSettings& settings);

    // |delta| of the candle against the average of the EffortAverageBars candles ending with it.
    static bool HasSignificantEffort(std::int64_t index, const market::FootprintCandle& candle, const EffortSum& sum,
                                     const AbsorptionSettings& settings);

    // The signals of the candles from `first` (never the list's first candle) to the end; `live`
    // sums the effort windows directly instead of from running sums.
    static Signals Analyze(std::span<const market::FootprintCandle> candles, const AbsorptionSettings& settings,
                           std::size_t first, bool live);

    static Overlay BuildOverlay(const Signals& signals, const AbsorptionSettings& settings, double tickSize);
};

}  // namespace vc::core::indicators
