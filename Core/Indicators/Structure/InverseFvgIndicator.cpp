/*
 * Detects gaps that price closes through and draws them as zones of the opposite direction. For
 * each candle, Detect first ends active inverse gaps, then advances the tracked ordinary gaps, and
 * last looks for a new gap. That order keeps a gap from being judged by the candle that created
 * it. BuildOverlay draws the result, with the origin gap if wanted.
 */
#include "Core/Indicators/Structure/InverseFvgIndicator.h"

#include <cstdint>

#include "Core/Indicators/Framework/OverlayBuilder.h"

namespace vc::core::indicators {

using market::FootprintCandle;

namespace {

// A gap waiting to be crossed.
struct Tracked {
    std::int32_t Direction;
    double Bottom;
    double Top;
    std::int64_t Born;  // index of the gap's third candle
    // Candles in a row that closed past the near edge; a close back outside resets it.
    std::int64_t CandlesInside;
};

// Whether a gap of this height formed at candle i is no taller than MaxGapAtr times the mean range
// of the 14 candles that end just before its first candle.
bool SmallEnough(std::span<const FootprintCandle> candles, std::size_t i, double height, double maxGapAtr) {
    // A limit of 0 or less turns the check off, and gaps too early to have 14 earlier candles pass
    // unchecked.
    if (maxGapAtr <= 0 || i < 16) return true;
    double sum = 0;
    // For i = 16 this sums candles 0 to 13, leaving out the gap's own candles 14 to 16. A mean
    // range of 10 with a limit of 0.6 allows heights up to 6.
    for (std::size_t j = i - 16; j <= i - 3; ++j) sum += candles[j].High() - candles[j].Low();
    return height <= maxGapAtr * (sum / InverseFvgIndicator::AtrPeriod);
}

}  // namespace

std::string_view InverseFvgIndicator::Key() const { return IndicatorKey; }

std::vector<InverseFairValueGap> InverseFvgIndicator::Detect(std::span<const FootprintCandle> candles, double tickSize,
                                                             const InverseFvgSettings& settings) {
    const double threshold = settings.MinGapTicks * tickSize - 0.5 * tickSize;
    std::vector<InverseFairValueGap> ended;
    std::vector<InverseFairValueGap> active;
    std::vector<Tracked> tracked;
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const FootprintCandle& k = candles[i];
        const double o = k.Open(), h = k.High(), l = k.Low(), c = k.Close();

        // Runs backwards so that erasing an element does not shift those still to be visited.
        for (std::size_t j = active.size(); j-- > 0;) {
            InverseFairValueGap& gap = active[j];
            // Only a close beyond the far edge ends the gap; a wick or a close exactly on the edge
            // does not.
            if (gap.Direction >= 0 ? c < gap.Bottom : c > gap.Top) {
                gap.EndTime = k.OpenTime();
                ended.push_back(gap);
                active.erase(active.begin() + static_cast<std::ptrdiff_t>(j));
            }
        }

        for (std::size_t j = tracked.size(); j-- > 0;) {
            Tracked& t = tracked[j];
            bool drop = static_cast<std::int64_t>(i) - t.Born > settings.MaxAgeCandles;
            if (!drop) {
                const bool bullish = t.Direction > 0;
                // The candle closed on the side the price came from, so no crossing is under way.
                if (bullish ? c >= t.Top : c <= t.Bottom) {
                    // A wick that reached the far edge has filled the gap, which can then no
                    // longer be inverted.
                    if (bullish ? l <= t.Bottom : h >= t.Top)
                        drop = true;
                    else
                        t.CandlesInside = 0;
                } else {
                    // Take a bullish gap from 100 to 102 and a limit of 2. Falling candles that
                    // close at 101 and then 99 make a bearish inverse gap; closes at 101 and 100.5
                    // leave it waiting, and the next candle inside drops it as the third.
                    ++t.CandlesInside;
                    // Each candle of the crossing must have a body in the crossing direction, so
                    // one with equal open and close also drops the gap.
                    if (bullish ? !(o > c) : !(c > o))
                        drop = true;
                    else if (t.CandlesInside > settings.MaxCrossingCandles)
                        drop = true;
                    else if (bullish ? c < t.Bottom : c > t.Top) {
                        drop = true;
                        // Born is at least 2, so the middle candle before it exists.
                        const double origin = candles[static_cast<std::size_t>(t.Born - 1)].OpenTime();
                        active.push_back(
                            InverseFairValueGap{bullish ? -1 : 1, t.Bottom, t.Top, k.OpenTime(), std::nullopt, origin});
                    }
                }
            }
            if (drop) tracked.erase(tracked.begin() + static_cast<std::ptrdiff_t>(j));
        }

        if (i < 2) continue;
        const FootprintCandle& a = candles[i - 2];
        const double up = l - a.High();
        const double down = a.Low() - h;
        if (up > threshold && SmallEnough(candles, i, up, settings.MaxGapAtr))
            tracked.push_back(Tracked{1, a.High(), l, static_cast<std::int64_t>(i), 0});
        else if (down > threshold && SmallEnough(candles, i, down, settings.MaxGapAtr))
            tracked.push_back(Tracked{-1, h, a.Low(), static_cast<std::int64_t>(i), 0});
    }
    if (!settings.ShowEnded) return active;
    ended.insert(ended.end(), active.begin(), active.end());
    return ended;
}

Overlay InverseFvgIndicator::BuildOverlay(const std::vector<InverseFairValueGap>& gaps, bool showOriginFvg) {
    OverlayBuilder builder;
    for (const InverseFairValueGap& g : gaps) {
        const bool bullish = g.Direction > 0;
        // The origin gap has the opposite colours and ends at the crossing candle, where the
        // inverse zone begins.
        if (showOriginFvg)
            builder.Add(Zone{g.OriginTime, g.StartTime, g.Bottom, g.Top, std::string(bullish ? BearFill : BullFill),
                             std::string(bullish ? BearBorder : BullBorder), ""});
        builder.Add(Zone{g.StartTime, g.EndTime, g.Bottom, g.Top, std::string(bullish ? BullFill : BearFill),
                         std::string(bullish ? BullBorder : BearBorder), ""});
    }
    return builder.Build();
}

Overlay InverseFvgIndicator::ComputeClosed(const IndicatorInput& input, const InverseFvgSettings& settings) const {
    return BuildOverlay(Detect(input.Closed().Span(), input.TickSize(), settings), settings.ShowOriginFvg);
}

}  // namespace vc::core::indicators
