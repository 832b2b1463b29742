/*
 * Draws the VWAP line in a closed and a live part and names the chosen restart period.
 * ComputeClosed averages all closed candles and joins them; ComputeLive sums only the period of
 * the newest candle and draws the one segment that leads into it.
 */
#include "Core/Indicators/OrderFlow/VwapIndicator.h"

#include "Core/Indicators/OrderFlow/VwapAnchor.h"
#include "Core/Indicators/OrderFlow/VwapCalculation.h"

namespace vc::core::indicators {

std::string VwapIndicator::Describe(const IndicatorSettings& settings) const {
    const auto* s = settings.TryAs<VwapSettings>();
    if (!s) return {};
    const std::string anchor = s->Anchor.value_or(std::string());
    if (anchor == VwapAnchor::Week) return "(semanal)";
    if (anchor == VwapAnchor::Month) return "(mensual)";
    return "(diario)";
}

Overlay VwapIndicator::ComputeClosed(const IndicatorInput& input, const VwapSettings& settings) const {
    const auto closed = input.Closed().Span();
    // A segment needs two candles to join.
    if (closed.size() < 2) return Overlay::Empty();
    const std::string anchor = settings.Anchor.value_or(std::string());
    const auto last = static_cast<std::ptrdiff_t>(closed.size()) - 1;
    const VwapCalculation::Values series = VwapCalculation::Series(closed, 0, last, anchor);
    OverlayBuilder builder;
    VwapCalculation::Line(closed, 0, series, 1, last, settings, builder);
    return builder.Build();
}

Overlay VwapIndicator::ComputeLive(const IndicatorInput& input, const VwapSettings& settings) const {
    const auto all = input.Candles();
    if (all.size() < 2) return Overlay::Empty();
    const std::string anchor = settings.Anchor.value_or(std::string());
    const auto last = static_cast<std::ptrdiff_t>(all.size()) - 1;
    // The sums restart at the first candle of a period, so beginning there gives the newest candle
    // the same average as a pass over the whole history.
    const std::ptrdiff_t start = VwapCalculation::SessionStart(all, last, anchor);
    const VwapCalculation::Values series = VwapCalculation::Series(all, start, last, anchor);
    OverlayBuilder builder;
    // First and last are the same index, so at most one segment is added. When the newest candle
    // opens a new period, start equals last and nothing is drawn.
    VwapCalculation::Line(all, start, series, last, last, settings, builder);
    return builder.Build();
}

}  // namespace vc::core::indicators
