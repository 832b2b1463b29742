/*
 * Turns an average of the closes into line segments, leaving the arithmetic to the Compute of the
 * derived class. The closed and live computations differ just in the candles they pass and the
 * range of segments they ask for; both go through Build, so their segments share one colouring
 * rule.
 */
#include "Core/Indicators/Averages/MovingAverageIndicator.h"

#include <algorithm>

#include <fmt/format.h>

namespace vc::core::indicators {

std::string MovingAverageIndicator::Describe(const IndicatorSettings& settings) const {
    if (const auto* s = settings.TryAs<MovingAverageSettings>()) return fmt::format("({})", s->Period);
    return {};
}

IndicatorSettings MovingAverageIndicator::NewInstanceSettings(int instanceNumber) const {
    MovingAverageSettings settings;
    if (instanceNumber >= 2) {
        // The cycle starts at the second instance and wraps after four: instance 2 gives index 0
        // and period 50, instance 5 gives index 3 and period 10, instance 6 gives index 0 again.
        const auto i = static_cast<std::size_t>((instanceNumber - 2) % 4);
        settings.Period = ExtraPeriods[i];
        settings.ColorByDirection = false;
        settings.Color = std::string(ExtraColors[i]);
    }
    return settings;
}

Overlay MovingAverageIndicator::ComputeClosed(const IndicatorInput& input,
                                              const MovingAverageSettings& settings) const {
    const auto closed = input.Closed().Span();
    return Build(closed, settings, 1, static_cast<std::ptrdiff_t>(closed.size()) - 1);
}

Overlay MovingAverageIndicator::ComputeLive(const IndicatorInput& input, const MovingAverageSettings& settings) const {
    const auto all = input.Candles();
    if (all.size() < 2) return Overlay::Empty();
    const auto last = static_cast<std::ptrdiff_t>(all.size()) - 1;
    return Build(all, settings, last, last);
}

Overlay MovingAverageIndicator::Build(Averages::Candles candles, const MovingAverageSettings& settings,
                                      std::ptrdiff_t from, std::ptrdiff_t to) const {
    OverlayBuilder builder;
    // A segment ends at candle 1 at the earliest, so with to at 0 or -1 the average need not be
    // computed.
    if (to > 0) {
        // The average is computed over all candles even for a single live segment, because an
        // exponential value depends on every close before it.
        const std::vector<double> values = Compute(candles, std::max(settings.Period, 1));
        const std::string rising = settings.RisingColor.value_or(std::string());
        const std::string falling = settings.FallingColor.value_or(std::string());
        const std::string fixed = settings.Color.value_or(std::string());
        // A flat step counts as rising.
        auto colorOf = [&](double previous, double current) -> const std::string& {
            if (!settings.ColorByDirection) return fixed;
            return previous <= current ? rising : falling;
        };
        Averages::Line(candles, values, from, to, colorOf, settings.LineWidth, builder);
    }
    return builder.Build();
}

}  // namespace vc::core::indicators
