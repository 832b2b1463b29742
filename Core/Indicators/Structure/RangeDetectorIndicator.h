#pragma once
// Consolidation zones ("range_detector") in the closed candles: runs of small compressed candles,
// of low ADX, or a visual range that price respects for a number of candles. Overlapping zones
// merge into the zone in force; a zone counts only when price touched the side the preceding
// impulse points to often enough. Drawn as boxes, optionally split by the buying and selling traded
// inside, with dashed deviation bands. Closed part only.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/Structure/DetectedRange.h"
#include "Core/Indicators/Structure/RangeDetectorSettings.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class RangeDetectorIndicator final : public TypedIndicator<RangeDetectorSettings> {
public:
    static constexpr std::string_view IndicatorKey = "range_detector";
    using Candles = std::span<const market::FootprintCandle>;

    std::string_view Key() const override;
    std::string_view Title() const override { return "Range detector"; }

    // In the order the zones were created, those with too few favourable touches left out.
    static std::vector<DetectedRange> Detect(Candles closed, const RangeDetectorSettings& settings);

    // The sign of the close of the zone's first candle less the close `lookback` candles before.
    static int ImpulseDirection(Candles candles, const DetectedRange& range, std::int32_t lookback);
    // Touches of the side the impulse points to; consecutive touching candles count once.
    static int FavourableTouches(Candles candles, const DetectedRange& range, const RangeDetectorSettings& settings);
    // (buy, sell) volume of the footprint levels inside the zone over its candles.
    static std::pair<double, double> DeltaVolume(Candles candles, const DetectedRange& range, double tickSize);

    static Overlay BuildOverlay(Candles closed, const std::vector<DetectedRange>& ranges,
                                const RangeDetectorSettings& settings, double tickSize, double timeframeSeconds);
    // The two band lines `distance` above the top and below the bottom.
    static void AddBand(OverlayBuilder& builder, const DetectedRange& range, double startTime, double endTime,
                        double distance);

    // One element per candle; no value is NaN.
    static std::vector<double> TrueRanges(Candles candles);
    // Wilder's average, seeded by the plain mean of `length` values; a NaN interrupts it until
    // `length` numbers follow in a row again.
    static std::vector<double> WilderAverage(const std::vector<double>& values, std::int32_t length);
    static std::vector<double> AverageTrueRange(Candles candles, std::int32_t length);
    static std::vector<double> Adx(Candles candles, std::int32_t length, std::int32_t smoothing);

    using TypedIndicator::ComputeClosed;
    Overlay ComputeClosed(const IndicatorInput& input, const RangeDetectorSettings& settings) const override;
};

}  // namespace vc::core::indicators
