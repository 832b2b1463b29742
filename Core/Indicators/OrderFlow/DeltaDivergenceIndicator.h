#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/OrderFlow/DeltaDivergence.h"
#include "Core/Indicators/OrderFlow/DeltaDivergenceSettings.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

// Divergences between swing pivots of price and the cumulative delta of the trading day, which
// restarts at local midnight of the settings' zone ("delta_divergence"). Closed candles only.
class DeltaDivergenceIndicator final : public TypedIndicator<DeltaDivergenceSettings> {
public:
    static constexpr std::string_view IndicatorKey = "delta_divergence";
    static constexpr std::string_view Label = "DLT";

    // One swing pivot: the candle's high (low) and the day's cumulative delta up to it.
    struct Pivot {
        int Index = 0;
        double Time = 0;
        double Price = 0;
        double Delta = 0;
        int Session = 0;  // day number of the candle's local date

        bool operator==(const Pivot& o) const noexcept {
            return Index == o.Index && common::SameDouble(Time, o.Time) && common::SameDouble(Price, o.Price) &&
                   common::SameDouble(Delta, o.Delta) && Session == o.Session;
        }
    };

    // Per candle: the cumulative delta of its local day, and that day's number.
    struct DailyDelta {
        std::vector<double> Cumulative;
        std::vector<int> Days;
    };

    std::string_view Key() const override { return IndicatorKey; }
    std::string_view Title() const override { return "Divergencias de delta"; }

    using TypedIndicator::ComputeClosed;
    Overlay ComputeClosed(const IndicatorInput& input, const DeltaDivergenceSettings& settings) const override;

    // The zone by name with the fallbacks of SessionTime. An OutOfRangeError for a candle outside
    // the calendar.
    static DailyDelta SessionCumulativeDelta(std::span<const market::FootprintCandle> candles,
                                             std::string_view timezone);

    // Pivot highs (or lows) in candle order: an extreme strictly beyond every other candle of the
    // LeftBars before and the RightBars after it.
    static std::vector<Pivot> Pivots(std::span<const market::FootprintCandle> candles, const DailyDelta& delta,
                                     const DeltaDivergenceSettings& settings, bool highs);

    // Ordered by ToTime; among equal times the pivot-high divergences first.
    static std::vector<DeltaDivergence> Compute(std::span<const market::FootprintCandle> candles,
                                                const DeltaDivergenceSettings& settings);

    static Overlay BuildOverlay(std::span<const DeltaDivergence> divergences, const DeltaDivergenceSettings& settings);
};

}  // namespace vc::core::indicators
