/*
 * Keeps the order blocks that are followed by two clean candles in the block's direction, and
 * draws them as zones. ComputeLive asks StrongBlocks for the list; that takes candidates from
 * SwingObIndicator, finds each one's candle by open time and tests the next two candles against
 * limits scaled by the average true range. Everything is recomputed from the candles passed in,
 * with no state kept between calls.
 */
#include "Core/Indicators/Structure/StrongObIndicator.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Indicators/Structure/SwingObIndicator.h"

namespace vc::core::indicators {

using market::FootprintCandle;

std::string_view StrongObIndicator::Key() const { return IndicatorKey; }

// Result i belongs to candle i. The average starts from the first candle's range and then moves by
// 1/AtrPeriod of the difference to each new true range, so early values lean heavily on that first
// candle.
std::vector<double> StrongObIndicator::AverageTrueRanges(std::span<const FootprintCandle> candles) {
    std::vector<double> atr(candles.size());
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const FootprintCandle& c = candles[i];
        if (i == 0) {
            atr[0] = c.High() - c.Low();
            continue;
        }
        const double previousClose = candles[i - 1].Close();
        // Counts gaps too: a high of 12 and a low of 11 after a close of 9 give 3, not 1.
        const double trueRange =
            std::max({c.High() - c.Low(), std::fabs(c.High() - previousClose), std::fabs(c.Low() - previousClose)});
        atr[i] = (atr[i - 1] * (AtrPeriod - 1) + trueRange) / AtrPeriod;
    }
    return atr;
}

bool StrongObIndicator::IsCleanCandle(const FootprintCandle& candle, double sign, const StrongObSettings& settings,
                                      double minimumBody) {
    const double range = candle.High() - candle.Low();
    const double body = sign * (candle.Close() - candle.Open());
    // The sign makes the body positive when the candle runs the wanted way. The negated
    // comparisons also turn away NaN, and a zero range never reaches the division below.
    if (!(range > 0) || !(body > 0) || minimumBody > body) return false;
    // Both wicks count together: a range of 10 with a body of 8 gives 0.2, which passes at 20
    // percent. The small addend keeps rounding from rejecting a value exactly on the limit.
    return settings.MaxWickPercent / 100 + 0.000000001 >= (range - body) / range;
}

bool StrongObIndicator::IsCleanDisplacement(const FootprintCandle& first, const FootprintCandle& second,
                                            bool isBullish, const StrongObSettings& settings, double minimumBody) {
    const double s = isBullish ? 1 : -1;
    if (!IsCleanCandle(first, s, settings, minimumBody) || !IsCleanCandle(second, s, settings, minimumBody))
        return false;
    // With a bullish first candle from 100 to 110 and a limit of 30 percent, the second may dip to
    // 107 but must close above 110.
    const double pullback = isBullish ? first.Close() - second.Low() : second.High() - first.Close();
    return (first.Close() - first.Open()) * s * settings.MaxPullbackPercent / 100 >= pullback &&
           (second.Close() - first.Close()) * s > 0;
}

// Equal neighbours or a NaN time give false; zero or one candle gives true.
bool StrongObIndicator::StrictlyAscending(std::span<const FootprintCandle> candles) noexcept {
    for (std::size_t i = 1; i < candles.size(); ++i)
        if (!(candles[i - 1].OpenTime() < candles[i].OpenTime())) return false;
    return true;
}

std::int64_t StrongObIndicator::IndexOfOpenTime(std::span<const FootprintCandle> candles, double openTime,
                                                bool strictlyAscending) {
    // Binary search needs sorted times. Otherwise the scan runs from the end, so the latest of
    // several equal times is found.
    if (strictlyAscending) {
        const auto found = std::lower_bound(candles.begin(), candles.end(), openTime,
                                            [](const FootprintCandle& c, double t) { return c.OpenTime() < t; });
        return found != candles.end() && found->OpenTime() == openTime ? found - candles.begin() : -1;
    }
    for (std::size_t i = candles.size(); i-- > 0;)
        if (candles[i].OpenTime() == openTime) return static_cast<std::int64_t>(i);
    return -1;
}

std::vector<SwingOrderBlock> StrongObIndicator::StrongBlocks(std::span<const FootprintCandle> candles,
                                                             const StrongObSettings& settings,
                                                             std::size_t firstCandle) {
    // Only the minimum size comes from the caller's settings; the body, wick and pullback limits
    // are applied further down, to the candles after the block.
    SwingObSettings detection;
    detection.OnlyPowerObs = false;
    detection.MinObSizeTicks = settings.MinObSizeTicks;
    detection.MaxOppositeWickFirstSwing = 1.0;
    detection.MaxOppositeWickLastSwing = 1.0;
    detection.DetectHidden = true;

    std::vector<SwingOrderBlock> strong;
    const std::vector<SwingOrderBlock> blocks = SwingObIndicator::ComputeBlocks(candles, detection, firstCandle);
    if (blocks.empty()) return strong;
    // Computed over all candles even when firstCandle is later, so that indices match and the
    // average keeps its full history.
    const std::vector<double> atr = AverageTrueRanges(candles);
    const bool ascending = StrictlyAscending(candles);
    for (const SwingOrderBlock& block : blocks) {
        // A later candle with the same open time stands for an earlier one.
        const std::int64_t index = IndexOfOpenTime(candles, block.StartTime, ascending);
        if (index < 0) continue;
        const auto i = static_cast<std::size_t>(index);
        // Two later candles must exist: among 10 candles, index 7 is tested and index 8 is passed
        // over.
        if (i + 2 >= candles.size()) continue;
        // The range average is taken at the block's own candle, so the displacement cannot raise
        // its own threshold.
        if (IsCleanDisplacement(candles[i + 1], candles[i + 2], block.IsBullish, settings, settings.MinBodyAtr * atr[i]))
            strong.push_back(block);
    }
    return strong;
}

Overlay StrongObIndicator::ComputeLive(const IndicatorInput& input, const StrongObSettings& settings) const {
    const auto candles = input.Candles();
    if (candles.empty()) return Overlay::Empty();
    const double lastTime = candles.back().OpenTime();
    const std::string bullish = settings.BullishColor.value_or(std::string());
    const std::string bearish = settings.BearishColor.value_or(std::string());
    const std::string border = settings.BorderColor.value_or(std::string());
    OverlayBuilder builder;
    for (const SwingOrderBlock& b : StrongBlocks(candles, settings)) {
        builder.Add(Zone{b.StartTime, b.TouchTime, b.Low, b.High, b.IsBullish ? bullish : bearish, border, ""});
        // An untouched block has no touch time, so its label goes to the last candle.
        if (settings.ShowLabel)
            builder.Add(Marker{.Time = b.TouchTime.value_or(lastTime),
                               .Price = b.IsBullish ? b.Low : b.High,
                               .Kind = std::string(MarkerKinds::Label),
                               .Color = std::string(b.IsBullish ? BullishLabelColor : BearishLabelColor),
                               .Text = "STRONG OB",
                               .Direction = 1,
                               .Size = 5,
                               .OffsetY = 0,
                               .MinColumnPitch = 0});
    }
    return builder.Build();
}

}  // namespace vc::core::indicators
