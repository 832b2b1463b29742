/*
 * Marks candles where volume was absorbed, by two independent tests: a large share of the volume
 * traded in one wick, or a delta that points one way while the close lies at the other end of the
 * range. ComputeClosed and ComputeLive choose the candles, Analyze runs both tests and collects
 * the hits by open time, and BuildOverlay turns them into markers. The delta test also compares a
 * candle with an average over recent candles, read through an EffortSum function: the closed pass
 * answers it from running sums, the live pass by adding up the window directly.
 */
#include "Core/Indicators/OrderFlow/AbsorptionIndicator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::indicators {

using market::FootprintCandle;
using market::PriceMath;

namespace {

// A window of running sums; NaN when it leaves the list.
double WindowOf(std::span<const double> prefix, std::int64_t from, std::int64_t to) noexcept {
    const auto n = static_cast<std::int64_t>(prefix.size());
    // The indexes are signed so that a negative one is caught here. The NaN makes
    // HasSignificantEffort reject the candle.
    if (to < 0 || to >= n || from < 0 || from >= n) return std::numeric_limits<double>::quiet_NaN();
    // Running sums include their own index, so the difference covers from + 1 to to: the element
    // at from is left out.
    return prefix[static_cast<std::size_t>(to)] - prefix[static_cast<std::size_t>(from)];
}

}  // namespace

bool AbsorptionIndicator::UsesUpperWick(const FootprintCandle& candle) noexcept {
    // A candle that closes where it opened counts as rising. WickSizePercent and MeasureWick both
    // ask here, so they measure the same wick.
    return candle.Close() >= candle.Open();
}

double AbsorptionIndicator::WickSizePercent(const FootprintCandle& candle) noexcept {
    const double range = candle.High() - candle.Low();
    // Written as a negation so that a NaN range is refused along with zero, before the division
    // below.
    if (!(range > 0)) return 0;
    const double wick = UsesUpperWick(candle) ? candle.High() - candle.Close() : candle.Close() - candle.Low();
    // With low 100, close 103 and high 105 on a rising candle, the wick is 2 of 5, which gives 40.
    return wick * 100 / range;
}

AbsorptionIndicator::WickVolume AbsorptionIndicator::MeasureWick(const FootprintCandle& candle) noexcept {
    const double tick = candle.TickSize();
    // Bounds are whole ticks, so levels compare exactly. The closing level belongs to the body and
    // is left out on either side: a rising candle with its close at tick 400 and high at 404
    // counts ticks 401 to 404. Without a wick, from exceeds to and the volumes stay zero.
    const std::int64_t close = PriceMath::PriceToTicks(candle.Close(), tick);
    std::int64_t from, to;
    if (UsesUpperWick(candle)) {
        from = close + 1;
        to = PriceMath::PriceToTicks(candle.High(), tick);
    } else {
        from = PriceMath::PriceToTicks(candle.Low(), tick);
        to = close - 1;
    }
    WickVolume wick;
    for (const auto [ticks, level] : candle.Levels()) {
        if (ticks < from || ticks > to) continue;
        wick.BuyVolume += level.BuyVolume;
        wick.SellVolume += level.SellVolume;
        ++wick.Levels;
    }
    wick.Volume = wick.BuyVolume + wick.SellVolume;
    return wick;
}

std::optional<WickAbsorption> AbsorptionIndicator::DetectWickAbsorption(const FootprintCandle& candle,
                                                                        const AbsorptionSettings& settings) noexcept {
    if (!(candle.TotalVolume() > 0)) return std::nullopt;
    const WickVolume wick = MeasureWick(candle);
    // Rounds halves up before the threshold is applied: 30 of 80 is 37.5 and becomes 38, and a
    // share of 29.5 passes a threshold of 30.
    const int percent = common::SaturateToInt32(std::trunc(wick.Volume * 100 / candle.TotalVolume() + 0.5));
    if (percent < settings.WickPercent) return std::nullopt;
    if (WickSizePercent(candle) < settings.MinWickSizePercent) return std::nullopt;
    const WickDominance dominance = wick.BuyVolume > wick.SellVolume   ? WickDominance::Ask
                                    : wick.SellVolume > wick.BuyVolume ? WickDominance::Bid
                                                                       : WickDominance::Balanced;
    return WickAbsorption{UsesUpperWick(candle), percent, dominance};
}

std::vector<double> AbsorptionIndicator::BuildAbsoluteDeltaPrefix(std::span<const FootprintCandle> candles) {
    // Element 0 stays zero and the first candle's delta is never added. Deltas of 5, -3 and 4 give
    // 0, 3 and 7, so the window from 0 to 2 holds 3 + 4 = 7.
    std::vector<double> prefix(candles.size());
    for (std::size_t i = 1; i < candles.size(); ++i) prefix[i] = prefix[i - 1] + std::fabs(candles[i].Delta());
    return prefix;
}

bool AbsorptionIndicator::HasSignificantEffort(std::int64_t index, const FootprintCandle& candle, const EffortSum& sum,
                                               const AbsorptionSettings& settings) {
    // Comes before the window checks: with the filter off, early candles that lack a full window
    // can still signal.
    if (settings.MinEffortVsAveragePercent <= 0) return true;
    const std::int64_t bars = settings.EffortAverageBars;
    // A window of no candles has no average.
    if (bars <= 0) return false;
    // The window ends with the candle itself, which therefore counts in its own average. With 20
    // bars, index 19 gives -1 and is refused; index 20 is the first that can pass.
    const std::int64_t start = index - bars;
    if (start < 0) return false;
    const double s = sum(start, index);
    if (std::isnan(s)) return false;
    const double average = s / static_cast<double>(bars);
    if (!(average > 0)) return false;
    // With an average of 200 and a setting of 150, the absolute delta must reach 300.
    return std::fabs(candle.Delta()) >= average * settings.MinEffortVsAveragePercent / 100.0;
}

int AbsorptionIndicator::EvaluateEffortResult(std::int64_t index, const FootprintCandle& candle, const EffortSum& sum,
                                              const AbsorptionSettings& settings) {
    const double range = candle.High() - candle.Low();
    if (!(candle.TotalVolume() > 0) || !(range > 0)) return NoEffortSignal;
    const double effort = candle.Delta() / candle.TotalVolume();
    // Maps the close to -1 at the low, 0 in the middle and 1 at the high. Low 100, high 104 and
    // close 103 give 0.5; with a delta of -300 on a volume of 1000 the effort is -0.3, so selling
    // met a high close and the result is SellAbsorbed.
    const double result = (candle.Close() - candle.Low()) / range * 2 - 1;
    if (std::fabs(effort) < settings.EffortThresholdPercent / 100.0 ||
        std::fabs(result) < settings.ResultThresholdPercent / 100.0)
        return NoEffortSignal;
    // Matching signs mean that price followed the delta, so nothing was absorbed.
    if ((effort > 0) == (result > 0)) return NoEffortSignal;
    // Runs last, so candles refused by the cheaper tests don't cost a window sum, which in a live
    // pass is a loop.
    if (!HasSignificantEffort(index, candle, sum, settings)) return NoEffortSignal;
    return effort < 0 ? SellAbsorbed : BuyAbsorbed;
}

int AbsorptionIndicator::EvaluateEffortResult(std::int64_t index, const FootprintCandle& candle,
                                              std::span<const double> prefix, const AbsorptionSettings& settings) {
    // The lambda copies the span, not the sums, so the caller's array must stay alive during the
    // call.
    const EffortSum sum = [prefix](std::int64_t from, std::int64_t to) { return WindowOf(prefix, from, to); };
    return EvaluateEffortResult(index, candle, sum, settings);
}

AbsorptionIndicator::Signals AbsorptionIndicator::Analyze(std::span<const FootprintCandle> candles,
                                                          const AbsorptionSettings& settings, std::size_t first,
                                                          bool live) {
    Signals signals;
    std::vector<double> prefix;
    if (!live && settings.DetectEffortResult) prefix = BuildAbsoluteDeltaPrefix(candles);
    // Both forms return the same window, from + 1 to to. The live form does no bounds check: it
    // relies on HasSignificantEffort having refused a negative start and on the end being the
    // index of an existing candle. The closed form refers to the local prefix, which must outlive
    // it.
    const EffortSum sum = live ? EffortSum([candles](std::int64_t from, std::int64_t to) {
        double s = 0;
        for (std::int64_t j = from + 1; j <= to; ++j) s += std::fabs(candles[static_cast<std::size_t>(j)].Delta());
        return s;
    })
                               : EffortSum([&prefix](std::int64_t from, std::int64_t to) {
                                     return WindowOf(prefix, from, to);
                                 });
    // Candle 0 is skipped even when first is 0.
    for (std::size_t i = std::max<std::size_t>(first, 1); i < candles.size(); ++i) {
        const FootprintCandle& candle = candles[i];
        const auto wick = DetectWickAbsorption(candle, settings);
        int effort = NoEffortSignal;
        if (settings.DetectEffortResult)
            effort = EvaluateEffortResult(static_cast<std::int64_t>(i), candle, sum, settings);
        if (wick || effort != NoEffortSignal)
            signals[candle.OpenTime()] = CandleAbsorption{wick, effort, candle.High(), candle.Low()};
    }
    return signals;
}

Overlay AbsorptionIndicator::BuildOverlay(const Signals& signals, const AbsorptionSettings& settings,
                                          double tickSize) {
    OverlayBuilder builder;
    const double labelOffset = static_cast<double>(settings.LabelOffsetPx);
    const auto marker = [&](double time, double price, std::string_view kind, std::string_view color,
                            std::string text, int direction, double size, double offsetY, double pitch) {
        builder.Add(Marker{time, price, std::string(kind), std::string(color), std::move(text), direction, size, offsetY,
                           pitch});
    };
    for (const auto& [time, signal] : signals) {
        if (signal.Wick) {
            const WickAbsorption& w = *signal.Wick;
            // The enum value is the index, so the colour table must keep the order of
            // WickDominance.
            const std::string_view color = DominanceColors[static_cast<std::size_t>(w.Dominance)];
            // Wick arrows stand 2 ticks off the candle, effort arrows 4 and effort badges 6, so
            // one candle can show both signals apart. With a tick of 0.25 and a high of 100, these
            // are 100.50, 101 and 101.50.
            const double price = w.IsUpperWick ? signal.High + 2 * tickSize : signal.Low - 2 * tickSize;
            marker(time, price, MarkerKinds::Arrow, color, {}, w.IsUpperWick ? -1 : 1, WickArrowSize, 0, 0);
            // The tag has the arrow's price and is moved away in pixels: an offset setting of 10
            // gives 25 for an upper wick and -25 for a lower one.
            if (settings.ShowWickLabels)
                marker(time, price, MarkerKinds::Tag, color, std::to_string(w.Percent) + "%", 1, 5,
                       w.IsUpperWick ? labelOffset + 15 : -(labelOffset + 15), MinColumnPitchForLabels);
        }
        if (signal.EffortSignal == SellAbsorbed) {
            marker(time, signal.Low - 4 * tickSize, MarkerKinds::Arrow, SellAbsorbedColor, {}, 1, EffortArrowSize, 0, 0);
            if (settings.ShowEffortLabels)
                marker(time, signal.Low - 6 * tickSize, MarkerKinds::Badge, SellAbsorbedColor,
                       std::string(SellAbsorbedLabel), -1, 5, labelOffset, MinColumnPitchForLabels);
        } else if (signal.EffortSignal == BuyAbsorbed) {
            marker(time, signal.High + 4 * tickSize, MarkerKinds::Arrow, BuyAbsorbedColor, {}, -1, EffortArrowSize, 0, 0);
            if (settings.ShowEffortLabels)
                marker(time, signal.High + 6 * tickSize, MarkerKinds::Badge, BuyAbsorbedColor,
                       std::string(BuyAbsorbedLabel), 1, 5, labelOffset, MinColumnPitchForLabels);
        }
    }
    return builder.Build();
}

Overlay AbsorptionIndicator::ComputeClosed(const IndicatorInput& input, const AbsorptionSettings& settings) const {
    // Leaves out the forming candle, which ComputeLive handles, so the two overlays don't mark the
    // same candle.
    return BuildOverlay(Analyze(input.Closed().Span(), settings, 0, false), settings, input.TickSize());
}

Overlay AbsorptionIndicator::ComputeLive(const IndicatorInput& input, const AbsorptionSettings& settings) const {
    const auto all = input.Candles();
    // Analyze never tests candle 0, so a single candle could give no signal; this also keeps the
    // size - 1 below from wrapping on an empty list.
    if (all.size() < 2) return Overlay::Empty();
    // Tests the forming candle alone, but passes the whole list because its average reaches back
    // over closed candles.
    return BuildOverlay(Analyze(all, settings, all.size() - 1, true), settings, input.TickSize());
}

}  // namespace vc::core::indicators
