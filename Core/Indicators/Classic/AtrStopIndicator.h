#pragma once

#include <span>
#include <string>
#include <vector>

#include "Core/Indicators/Classic/AtrStopSettings.h"
#include "Core/Indicators/Framework/TypedIndicator.h"

namespace vc::core::indicators {

// ATR trailing stop ("atr_stop"): a line Multiplier average true ranges from the close, below price
// while long and above it while short. The stop only tightens while the trend lasts; a close beyond
// it flips the trend, and no segment joins the two sides of a flip.
class AtrStopIndicator final : public TypedIndicator<AtrStopSettings> {
public:
    static constexpr std::string_view IndicatorKey = "atr_stop";

    using Candles = std::span<const market::FootprintCandle>;

    // The stop price and whether the trend is long, per candle.
    struct Stops {
        std::vector<double> Stop;
        std::vector<bool> Long;
    };

    std::string_view Key() const override;
    std::string_view Title() const override { return "ATR Stop-loss"; }
    bool HasLivePart() const override { return true; }
    // "(<Period>, <Multiplier as 0.##>)"; "" for other settings.
    std::string Describe(const IndicatorSettings& settings) const override;

    using TypedIndicator::ComputeClosed;
    using TypedIndicator::ComputeLive;
    Overlay ComputeClosed(const IndicatorInput& input, const AtrStopSettings& settings) const override;
    // The segment from the last closed candle to the forming one, unless the forming candle flips.
    Overlay ComputeLive(const IndicatorInput& input, const AtrStopSettings& settings) const override;

    // Wilder's average true range: NaN before candle period − 1, the mean of the first `period` true
    // ranges there, Wilder's smoothing after.
    static std::vector<double> Atr(Candles candles, int period);

    // The stops from candle max(period, 1) − 1 on; NaN and short before it.
    static Stops Compute(Candles candles, int period, double multiplier);

    // One segment per candle first .. last joining the stops of the candle before and this one,
    // where both exist and the trend did not flip between them.
    static Overlay Build(Candles candles, const AtrStopSettings& settings, std::ptrdiff_t first, std::ptrdiff_t last);
};

}  // namespace vc::core::indicators
