/*
 * Finds three-candle price gaps and draws them as coloured zones. ComputeClosed passes the closed
 * candles to Detect, which keeps a list of open gaps and moves each to the result when it is
 * filled, and BuildOverlay turns the outcome into zones.
 */
#include "Core/Indicators/Structure/FvgIndicator.h"

#include "Core/Indicators/Framework/OverlayBuilder.h"

namespace vc::core::indicators {

using market::FootprintCandle;

std::string_view FvgIndicator::Key() const { return IndicatorKey; }

std::vector<FairValueGap> FvgIndicator::Detect(std::span<const FootprintCandle> candles, double tickSize,
                                               const FvgSettings& settings) {
    // Half a tick of slack keeps rounding from rejecting a gap of exactly the minimum: 1 tick of
    // 0.25 gives a threshold of 0.125.
    const double threshold = settings.MinGapTicks * tickSize - 0.5 * tickSize;
    std::vector<FairValueGap> open;
    std::vector<FairValueGap> result;
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const FootprintCandle& k = candles[i];
        // Compacts the open list in place and in order; kept never passes the element being read.
        std::size_t kept = 0;
        for (FairValueGap& gap : open) {
            // Touching the far edge with a wick is enough. New gaps are added after this loop, so
            // a gap is never tested against its own third candle.
            const bool filled = gap.Direction > 0 ? k.Low() <= gap.Bottom : k.High() >= gap.Top;
            if (filled) {
                gap.FilledTime = k.OpenTime();
                result.push_back(gap);
            } else {
                open[kept++] = gap;
            }
        }
        open.resize(kept);
        if (i < 2) continue;
        const FootprintCandle& a = candles[i - 2];
        const FootprintCandle& m = candles[i - 1];
        if (k.Low() - a.High() > threshold)
            open.push_back(FairValueGap{1, a.High(), k.Low(), m.OpenTime(), std::nullopt});
        else if (a.Low() - k.High() > threshold)
            open.push_back(FairValueGap{-1, k.High(), a.Low(), m.OpenTime(), std::nullopt});
    }
    if (!settings.ShowFilled) return open;
    result.insert(result.end(), open.begin(), open.end());
    return result;
}

Overlay FvgIndicator::BuildOverlay(const std::vector<FairValueGap>& gaps) {
    OverlayBuilder builder;
    for (const FairValueGap& g : gaps) {
        const bool bullish = g.Direction > 0;
        builder.Add(Zone{g.StartTime, g.FilledTime, g.Bottom, g.Top, std::string(bullish ? BullFill : BearFill),
                         std::string(bullish ? BullBorder : BearBorder), ""});
    }
    return builder.Build();
}

Overlay FvgIndicator::ComputeClosed(const IndicatorInput& input, const FvgSettings& settings) const {
    return BuildOverlay(Detect(input.Closed().Span(), input.TickSize(), settings));
}

}  // namespace vc::core::indicators
