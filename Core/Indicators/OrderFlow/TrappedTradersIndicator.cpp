/*
 * Looks for candles whose wick was traded mostly by one side and turns each hit into an arrow with
 * an optional percentage label. Detect judges a single candle, Analyze runs it over a span and
 * keys the hits by open time, and BuildOverlay draws the resulting map. The live path sends the
 * newest candle through the same Detect and BuildOverlay, so closed and live marks follow the same
 * thresholds and look alike.
 */
#include "Core/Indicators/OrderFlow/TrappedTradersIndicator.h"

#include <cmath>
#include <string>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Indicators/OrderFlow/AbsorptionIndicator.h"

namespace vc::core::indicators {

std::optional<TrappedCandle> TrappedTradersIndicator::Detect(const market::FootprintCandle& candle,
                                                             const TrappedTradersSettings& settings) noexcept {
    // An unchanged close gives no direction, and the choice between longs and shorts below needs
    // one.
    if (candle.Close() == candle.Open()) return std::nullopt;
    if (AbsorptionIndicator::WickSizePercent(candle) < settings.MinWickSizePercent) return std::nullopt;
    const AbsorptionIndicator::WickVolume wick = AbsorptionIndicator::MeasureWick(candle);
    const double total = wick.Volume;
    // The negated comparison rejects a NaN total as well as zero, which keeps both out of the
    // division below. The volume share is tested by cross-multiplying: at 10 percent, a candle of
    // 500 needs a wick of at least 50, since 10 * 500 is then no longer above 50 * 100.
    if (!(total > 0) || wick.Levels < settings.MinWickLevels ||
        settings.MinWickVolumePercent * candle.TotalVolume() > total * 100)
        return std::nullopt;
    const bool longs = candle.Close() > candle.Open();
    const double side = longs ? wick.BuyVolume : wick.SellVolume;
    // Adding 0.5 before truncating rounds half up: 159 out of 200 gives 79.5, then 80. The
    // threshold is checked against this rounded figure, so the label does not show a number below
    // the limit.
    const int percent = common::SaturateToInt32(std::trunc(side * 100 / total + 0.5));
    if (percent < settings.WickDeltaPercent) return std::nullopt;
    return TrappedCandle{longs, percent, candle.High(), candle.Low()};
}

TrappedTradersIndicator::Marks TrappedTradersIndicator::Analyze(std::span<const market::FootprintCandle> candles,
                                                                const TrappedTradersSettings& settings) {
    Marks marks;
    // Assigning through the map means that of two hits with the same open time the later one
    // stays.
    for (const market::FootprintCandle& candle : candles)
        if (const auto trapped = Detect(candle, settings)) marks[candle.OpenTime()] = *trapped;
    return marks;
}

Overlay TrappedTradersIndicator::BuildOverlay(const Marks& marks, const TrappedTradersSettings& settings,
                                              double tickSize) {
    const std::string color = settings.ArrowColor.value_or(std::string());
    const double arrowSize = settings.ArrowSize;
    // The label has to clear the arrow, so the distance grows with the arrow size: the defaults
    // give 0 + 2 * 5 + 7 = 17. Trapped longs use it as it is, trapped shorts with the sign
    // reversed.
    const double labelOffset = settings.LabelOffsetPx + 2 * arrowSize + 7;
    OverlayBuilder builder;
    for (const auto& [time, t] : marks) {
        // The mark sits two ticks beyond the candle's extreme: with a tick size of 0.25, a high of
        // 100 places it at 100.5 and a low of 100 at 99.5.
        const double price = t.Longs ? t.High + 2 * tickSize : t.Low - 2 * tickSize;
        builder.Add(Marker{time, price, std::string(MarkerKinds::Arrow), color, {}, t.Longs ? -1 : 1, arrowSize, 0, 0});
        if (settings.ShowLabels)
            builder.Add(Marker{time, price, std::string(MarkerKinds::Tag), color,
                               (t.Longs ? "L " : "C ") + std::to_string(t.Percent) + "%", 1, 5.0,
                               t.Longs ? labelOffset : -labelOffset, 12.0});
    }
    return builder.Build();
}

Overlay TrappedTradersIndicator::ComputeClosed(const IndicatorInput& input,
                                               const TrappedTradersSettings& settings) const {
    return BuildOverlay(Analyze(input.Closed().Span(), settings), settings, input.TickSize());
}

Overlay TrappedTradersIndicator::ComputeLive(const IndicatorInput& input,
                                             const TrappedTradersSettings& settings) const {
    const auto all = input.Candles();
    if (all.empty()) return Overlay::Empty();
    // Only the newest candle is tested here; a map with a single entry is enough to reuse
    // BuildOverlay.
    const auto trapped = Detect(all.back(), settings);
    if (!trapped) return Overlay::Empty();
    return BuildOverlay(Marks{{all.back().OpenTime(), *trapped}}, settings, input.TickSize());
}

}  // namespace vc::core::indicators
