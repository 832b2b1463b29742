/*
 * Finds price zones in one forward pass over the closed candles and turns them into boxes and
 * lines. For each candle the chosen mode updates its run or window and may offer a zone; Detection
 * merges it into the live box or holds it as a candidate, which is then admitted, and the active
 * box is extended and tested for a breakout. That order matters, since a box admitted on a candle
 * is tested on the same candle. Zones with too few touches are dropped after the pass, and
 * BuildOverlay draws the newest that remain.
 */
#include "Core/Indicators/Structure/RangeDetectorIndicator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/Structure/CheckedIndex.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::indicators {

using market::FootprintCandle;

namespace {

// NaN makes every ordered comparison false, so a bound without a value neither counts as broken
// nor as overlapping. Test for it with std::isnan, as NaN is not equal to itself.
constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();
constexpr std::string_view Invisible = "#00000000";

// A zone while the detection runs.
struct Box {
    std::int64_t Left;
    double Top;
    std::int64_t Right;
    double Bottom;
    bool Active = true;
};

// The boxes found so far, the active one and a pending candidate.
class Detection {
public:
    // Keeps a reference to the settings, so they must outlive this object.
    explicit Detection(const RangeDetectorSettings& settings) : settings_(settings) {}

    // Whether the zone was merged into the active box.
    bool TryMerge(double top, double bottom) {
        // A broken box is never widened; a later zone at the same prices has to become a candidate
        // instead.
        if (!settings_.MergeOverlap || !HasActive() || !Active().Active) return false;
        Box& box = Active();
        // Touching edges count as overlap. A box of 100 to 110 offered a zone of 108 to 115
        // becomes 100 to 115, and its Left stays where it was.
        if (!(top >= box.Bottom && bottom <= box.Top)) return false;
        box.Top = std::max(box.Top, top);
        box.Bottom = std::min(box.Bottom, bottom);
        return true;
    }

    // Merged into the active box when allowed, else the pending candidate.
    void Offer(std::int64_t left, double top, std::int64_t right, double bottom) {
        if (TryMerge(top, bottom)) return;
        candidate_ = Box{left, top, right, bottom};
        hasCandidate_ = true;
    }

    bool HasActive() const noexcept { return active_ >= 0; }
    // Call only when HasActive() is true, since active_ is -1 before the first box. The reference
    // dangles once AdmitCandidate adds a box, because the vector may move its elements.
    Box& Active() { return boxes_[static_cast<std::size_t>(active_)]; }

    // A pending candidate becomes the active box unless the active box has the same top.
    void AdmitCandidate(std::int64_t i) {
        // HasActive() is tested first so that Active() is not reached without a box. The equal-top
        // test also applies when the active box is already broken. A refused candidate stays
        // pending: it is tried again on the next candle unless another offer replaces it.
        if (!hasCandidate_ || (HasActive() && Active().Top == candidate_.Top)) return;
        // The right edge is the admitting candle, not the one stored with the candidate.
        boxes_.push_back(Box{candidate_.Left, candidate_.Top, i, candidate_.Bottom, true});
        active_ = static_cast<std::ptrdiff_t>(boxes_.size()) - 1;
        hasCandidate_ = false;
    }

    const std::vector<Box>& Boxes() const noexcept { return boxes_; }

private:
    const RangeDetectorSettings& settings_;
    std::vector<Box> boxes_;
    std::ptrdiff_t active_ = -1;
    Box candidate_{0, NoValue, 0, NoValue};
    bool hasCandidate_ = false;
};

}  // namespace

std::string_view RangeDetectorIndicator::Key() const { return IndicatorKey; }

std::vector<double> RangeDetectorIndicator::TrueRanges(Candles candles) {
    std::vector<double> out(candles.size());
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const FootprintCandle& c = candles[i];
        out[i] = c.High() - c.Low();
        if (i == 0) continue;
        const double previousClose = candles[i - 1].Close();
        // The previous close brings gaps into the range. With a previous close of 100, a low of
        // 105 and a high of 110, the candle spans 5 but its true range is 10.
        out[i] = std::max({out[i], std::fabs(c.High() - previousClose), std::fabs(c.Low() - previousClose)});
    }
    return out;
}

std::vector<double> RangeDetectorIndicator::WilderAverage(const std::vector<double>& values, std::int32_t length) {
    const double n = length;
    const std::int64_t count = length;
    std::vector<double> out(values.size(), NoValue);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && !std::isnan(out[i - 1])) {
            // With length 4 the values 2, 4, 6, 8 seed an average of 5 at index 3, and a following
            // 9 gives (3 * 5 + 9) / 4 = 6.
            out[i] = std::isnan(values[i]) ? NoValue : ((n - 1) * out[i - 1] + values[i]) / n;
            continue;
        }
        // Without a full window behind it the candle gets no value, which also keeps the index i -
        // k below from going under zero.
        if (static_cast<std::int64_t>(i) < count - 1) continue;
        double sum = 0;
        bool complete = true;
        for (std::int64_t k = 0; k < count; ++k) {
            const double v = values[i - static_cast<std::size_t>(k)];
            if (std::isnan(v)) {
                complete = false;
                break;
            }
            sum += v;
        }
        if (complete) out[i] = sum / n;
    }
    return out;
}

std::vector<double> RangeDetectorIndicator::AverageTrueRange(Candles candles, std::int32_t length) {
    return WilderAverage(TrueRanges(candles), length);
}

std::vector<double> RangeDetectorIndicator::Adx(Candles candles, std::int32_t length, std::int32_t smoothing) {
    const std::size_t n = candles.size();
    // Element 0 stays NaN because there is no earlier candle to compare with. With length and
    // smoothing both 14, the averages of these moves therefore start at index 14 and the ADX at 14
    // + 13 = 27.
    std::vector<double> plus(n, NoValue), minus(n, NoValue);
    for (std::size_t i = 1; i < n; ++i) {
        const double up = candles[i].High() - candles[i - 1].High();
        const double down = candles[i - 1].Low() - candles[i].Low();
        // Only the larger of the two moves counts. A high 3 up with a low 2 down gives plus 3 and
        // minus 0, and equal moves give 0 for both.
        plus[i] = up > down && up > 0 ? up : 0;
        minus[i] = down > up && down > 0 ? down : 0;
    }
    const std::vector<double> atr = AverageTrueRange(candles, length);
    const std::vector<double> p = WilderAverage(plus, length);
    const std::vector<double> m = WilderAverage(minus, length);
    std::vector<double> dx(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double plusDi = 100 * p[i] / atr[i];
        const double minusDi = 100 * m[i] / atr[i];
        const double sum = plusDi + minusDi;
        // When both directional values are zero the divisor becomes 1, so the result is 0 instead
        // of NaN, which would interrupt the smoothing. The value is a fraction here and is scaled
        // to 100 after smoothing.
        dx[i] = std::isnan(sum) ? NoValue : std::fabs(plusDi - minusDi) / (sum == 0 ? 1 : sum);
    }
    std::vector<double> adx = WilderAverage(dx, smoothing);
    for (double& v : adx) v *= 100;
    return adx;
}

std::vector<DetectedRange> RangeDetectorIndicator::Detect(Candles closed, const RangeDetectorSettings& settings) {
    std::vector<DetectedRange> ranges;
    if (closed.empty()) return ranges;
    const std::vector<double> atr4 = AverageTrueRange(closed, 4);
    const std::string mode = settings.DetectionMode.value_or(std::string());
    // Modes are matched by exact text. An absent or unknown mode matches none of them, so nothing
    // is offered and the result is empty.
    const bool candlesMode = mode == "candles", adxMode = mode == "adx", visualMode = mode == "visual";
    const std::vector<double> adx = adxMode ? Adx(closed, settings.AdxLength, settings.AdxSmoothing) : std::vector<double>();
    // Any value but "wick", an absent one included, makes closes decide.
    const bool byWick = settings.Invalidation == "wick";

    Detection detection(settings);
    // The run of compressed candles.
    std::int64_t compressedCount = 0, compressedFirst = 0;
    double compressedTop = NoValue, compressedBottom = NoValue;
    // The run of low-ADX candles.
    std::int64_t adxStart = 0;
    double adxTop = NoValue, adxBottom = NoValue;
    bool adxStarted = false, previousLow = false;
    // The visual reference window; NaN while there is none.
    double windowTop = NoValue, windowBottom = NoValue, windowWidth = NoValue;
    std::int64_t windowIndex = -1;

    for (std::size_t at = 0; at < closed.size(); ++at) {
        const auto i = static_cast<std::int64_t>(at);
        const FootprintCandle& c = closed[at];
        const double range = c.High() - c.Low();

        // The body must be under half the candle's range and the range under ATR(4). A candle with
        // no range fails the strict comparison, and the first three candles fail because ATR(4)
        // has no value yet.
        const bool compressed = std::fabs(c.Close() - c.Open()) < 0.5 * range && !std::isnan(atr4[at]) && atr4[at] > range;
        if (compressed) {
            if (compressedCount == 0) {
                compressedFirst = i;
                compressedTop = c.High();
                compressedBottom = c.Low();
            } else {
                compressedTop = std::max(compressedTop, c.High());
                compressedBottom = std::min(compressedBottom, c.Low());
            }
            ++compressedCount;
        } else {
            compressedCount = 0;
            compressedTop = compressedBottom = NoValue;
        }

        if (visualMode) {
            if (i >= 2) {
                const double k = std::max({closed[at - 2].High(), closed[at - 1].High(), c.High()});
                const double j = std::min({closed[at - 2].Low(), closed[at - 1].Low(), c.Low()});
                // A wider three-candle span replaces the window and restarts its count; a narrower
                // one leaves it alone.
                if (std::isnan(windowWidth) || k - j > windowWidth) {
                    windowTop = k;
                    windowBottom = j;
                    windowWidth = k - j;
                    windowIndex = i;
                }
            }
            // Clearing only the width makes the next candle start a new window, while the old
            // bounds stay available for the offer below.
            if (c.High() > windowTop || c.Low() < windowBottom) windowWidth = NoValue;
            if (windowIndex >= 0 && i - windowIndex > settings.MinCandlesInRange) {
                windowWidth = NoValue;
                // The offer comes exactly MinCandlesInRange + 1 candles after the window was set.
                // With a minimum of 10, a window set at candle 20 is offered at 31 with Left = 31
                // - 10 - 2 = 19, the middle of the three candles that formed it.
                detection.Offer(i - settings.MinCandlesInRange - 2, windowTop, i, windowBottom);
            }
        }

        if (adxMode) {
            // An ADX that is still NaN compares false, so the warm-up candles are not low.
            const bool low = settings.AdxThreshold > adx[at];
            if (low) {
                if (!adxStarted) {
                    adxStarted = true;
                    adxStart = i;
                    adxTop = c.High();
                    adxBottom = c.Low();
                } else {
                    adxTop = std::max(adxTop, c.High());
                    adxBottom = std::min(adxBottom, c.Low());
                }
            }
            // Judges the run up to the previous candle, so it must come before the reset below.
            // With a minimum of 3 and a run starting at 10, the offer comes at 13 even if candle
            // 13 is no longer low. The Left test stops the same run from being offered again once
            // it has its own box.
            if (previousLow && adxStarted && i - adxStart >= settings.MinLowAdxCandles &&
                !(detection.HasActive() && detection.Active().Left == adxStart))
                detection.Offer(adxStart, adxTop, i, adxBottom);
            if (!low) {
                adxStarted = false;
                adxTop = adxBottom = NoValue;
            }
            previousLow = low;
        }

        // While a run goes on it is offered on every candle until the active box starts at its
        // first candle. If it was merged into an older box, the repeated offers keep widening that
        // box.
        if (candlesMode && compressedCount >= settings.MinCompressedCandles &&
            !(detection.HasActive() && detection.Active().Left == compressedFirst))
            detection.Offer(compressedFirst, compressedTop, i, compressedBottom);

        detection.AdmitCandidate(i);

        if (detection.HasActive() && detection.Active().Active) {
            Box& box = detection.Active();
            box.Right = i;
            const double up = byWick ? c.High() : c.Close();
            const double down = byWick ? c.Low() : c.Close();
            // Reaching an edge exactly does not break the zone. Right was set first, so the
            // breaking candle is still part of the box.
            if (up > box.Top || down < box.Bottom) box.Active = false;
        }
    }

    for (const Box& box : detection.Boxes()) {
        const DetectedRange range{common::SaturateToInt32(static_cast<double>(box.Left)),
                                  common::SaturateToInt32(static_cast<double>(box.Right)), box.Top, box.Bottom,
                                  box.Active};
        // Filtering waits until the pass is over, so a zone dropped here has still taken part in
        // merging and in refusing candidates. A minimum of 0 keeps every zone, even one without an
        // impulse.
        if (FavourableTouches(closed, range, settings) >= settings.MinFavourableTouches) ranges.push_back(range);
    }
    return ranges;
}

int RangeDetectorIndicator::ImpulseDirection(Candles candles, const DetectedRange& range, std::int32_t lookback) {
    const std::int64_t first = range.FirstIndex;
    // Near the start of the data the lookback is cut short: a zone starting at candle 12 with a
    // lookback of 20 is compared with candle 0. A zone starting at candle 0 has nothing before it
    // and gets 0.
    const std::int64_t before = std::max<std::int64_t>(0, first - lookback);
    if (before == first) return 0;
    const double change = CheckedAt(candles, first).Close() - CheckedAt(candles, before).Close();
    return change > 0 ? 1 : (change < 0 ? -1 : 0);
}

int RangeDetectorIndicator::FavourableTouches(Candles candles, const DetectedRange& range,
                                              const RangeDetectorSettings& settings) {
    const int direction = ImpulseDirection(candles, range, settings.ImpulseLookback);
    if (direction == 0) return 0;
    // For a zone of 100 to 110 and a tolerance of 10 percent this is 1, so after a rising impulse
    // a high of 109 already touches.
    const double tolerance = (range.Top - range.Bottom) * settings.TouchTolerancePercent / 100;
    const std::int64_t last = std::min<std::int64_t>(range.LastIndex, static_cast<std::int64_t>(candles.size()) - 1);
    int touches = 0;
    bool previous = false;
    for (std::int64_t i = range.FirstIndex; i <= last; ++i) {
        const FootprintCandle& c = CheckedAt(candles, i);
        const bool touch = direction > 0 ? c.High() >= range.Top - tolerance : c.Low() <= range.Bottom + tolerance;
        // Counts only the change from not touching to touching: touch, touch, miss, touch gives 2.
        if (touch && !previous) ++touches;
        previous = touch;
    }
    return touches;
}

std::pair<double, double> RangeDetectorIndicator::DeltaVolume(Candles candles, const DetectedRange& range,
                                                              double tickSize) {
    // The edges become ticks because the footprint levels are keyed by tick; both edge levels are
    // included.
    const std::int32_t lo = market::PriceMath::PriceToTicks(range.Bottom, tickSize);
    const std::int32_t hi = market::PriceMath::PriceToTicks(range.Top, tickSize);
    const std::int64_t last = std::min<std::int64_t>(range.LastIndex, static_cast<std::int64_t>(candles.size()) - 1);
    double buy = 0, sell = 0;
    for (std::int64_t i = std::max<std::int64_t>(0, range.FirstIndex); i <= last; ++i)
        for (const auto& [ticks, level] : candles[static_cast<std::size_t>(i)].Levels())
            if (ticks >= lo && ticks <= hi) {
                buy += level.BuyVolume;
                sell += level.SellVolume;
            }
    return {buy, sell};
}

void RangeDetectorIndicator::AddBand(OverlayBuilder& builder, const DetectedRange& range, double startTime,
                                     double endTime, double distance) {
    builder.Add(Segment{startTime, range.Top + distance, endTime, range.Top + distance, "#ccef5350", 1.0, true, ""});
    builder.Add(
        Segment{startTime, range.Bottom - distance, endTime, range.Bottom - distance, "#cc26a69a", 1.0, true, ""});
}

Overlay RangeDetectorIndicator::BuildOverlay(Candles closed, const std::vector<DetectedRange>& ranges,
                                             const RangeDetectorSettings& settings, double tickSize,
                                             double timeframeSeconds) {
    if (closed.empty()) return Overlay::Empty();
    OverlayBuilder builder;
    const std::size_t shown = static_cast<std::size_t>(std::max(0, settings.ShowLastZones));
    // Ranges are in creation order, so the newest are at the end: of 7 ranges with 3 shown,
    // drawing starts at index 4. A negative setting counts as 0 and draws nothing.
    const std::size_t from = ranges.size() > shown ? ranges.size() - shown : 0;
    const std::string bull = settings.BullColor.value_or(std::string());
    const std::string bear = settings.BearColor.value_or(std::string());
    for (std::size_t r = from; r < ranges.size(); ++r) {
        const DetectedRange& range = ranges[r];
        const double start = CheckedAt(closed, range.FirstIndex).OpenTime();
        // A live zone has no end time; a broken one ends at the open of the candle that broke it.
        const std::optional<double> end =
            range.IsActive ? std::nullopt : std::optional<double>(CheckedAt(closed, range.LastIndex).OpenTime());
        const auto [buy, sell] = settings.ShowDelta ? DeltaVolume(closed, range, tickSize) : std::pair<double, double>{};
        const double total = buy + sell;
        // The total is also 0 when ShowDelta is off, so both cases fall to the single box below.
        if (total > 0) {
            const auto p = common::SaturateToInt32(common::RoundHalfAwayFromZero(buy / total * 100, 0));
            const double split = range.Bottom + (range.Top - range.Bottom) * buy / total;
            builder.Add(Zone{start, end, range.Bottom, split, bull, std::string(Invisible),
                             settings.ShowDeltaPercent ? fmt::format("{}%", p) : ""});
            // Taken as the remainder so the two labels add up to 100. Buying 1 against selling 7
            // gives 13% and 87%, where rounding 12.5 and 87.5 separately would give 13 and 88.
            builder.Add(Zone{start, end, split, range.Top, bear, std::string(Invisible),
                             settings.ShowDeltaPercent ? fmt::format("{}%", 100 - static_cast<std::int64_t>(p)) : ""});
        } else {
            builder.Add(Zone{start, end, range.Bottom, range.Top, settings.ZoneColor.value_or(std::string()),
                             std::string(Invisible), ""});
        }
        if (settings.ShowBands) {
            // Band lines need a definite end, so those of a live zone run one timeframe past the
            // last candle's open.
            const double bandEnd = end.value_or(closed.back().OpenTime() + timeframeSeconds);
            const double height = range.Top - range.Bottom;
            if (settings.ShowBand1) AddBand(builder, range, start, bandEnd, height * settings.Band1Distance);
            if (settings.ShowBand2) AddBand(builder, range, start, bandEnd, height * settings.Band2Distance);
        }
    }
    return builder.Build();
}

Overlay RangeDetectorIndicator::ComputeClosed(const IndicatorInput& input, const RangeDetectorSettings& settings) const {
    const Candles closed = input.Closed().Span();
    return BuildOverlay(closed, Detect(closed, settings), settings, input.TickSize(), input.Timeframe().Seconds);
}

}  // namespace vc::core::indicators
