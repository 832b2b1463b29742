/*
 * Converts between candles and panel data: price readers turn candles into plain arrays for the
 * oscillator formulas, Series turns a result array back into timed points, and Alone wraps the
 * finished panel in an overlay. Value i belongs to candle i all the way through.
 */
#include "Core/Indicators/Classic/OscillatorBuild.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "Core/Indicators/Framework/OverlayBuilder.h"

namespace vc::core::indicators {

namespace {

// The shared loop behind Closes, Highs and Lows; it keeps one output per candle, in order, which
// Series relies on.
template <class Read>
std::vector<double> Prices(OscillatorBuild::Candles candles, Read read) {
    std::vector<double> out;
    out.reserve(candles.size());
    for (const market::FootprintCandle& candle : candles) out.push_back(read(candle));
    return out;
}

}  // namespace

PanelSeries OscillatorBuild::Series(std::string name, std::string color, Candles candles,
                                    std::span<const double> values, std::ptrdiff_t from, std::ptrdiff_t to,
                                    double width) {
    // The shorter array sets the end, so neither is read past its size; with no values the last
    // index is -1 and the loop does not run.
    const auto count = static_cast<std::ptrdiff_t>(std::min(values.size(), candles.size()));
    std::vector<PanelPoint> points;
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(from, 0); i <= std::min(to, count - 1); ++i) {
        const double value = values[static_cast<std::size_t>(i)];
        // A NaN leaves no point at all, so a warm-up stretch simply makes the series start later.
        if (!std::isnan(value)) points.push_back({candles[static_cast<std::size_t>(i)].OpenTime(), value});
    }
    return PanelSeries{.Name = std::move(name),
                       .Color = std::move(color),
                       .Points = std::make_shared<const std::vector<PanelPoint>>(std::move(points)),
                       .Width = width};
}

std::vector<double> OscillatorBuild::Closes(Candles candles) {
    return Prices(candles, [](const market::FootprintCandle& c) { return c.Close(); });
}

std::vector<double> OscillatorBuild::Highs(Candles candles) {
    return Prices(candles, [](const market::FootprintCandle& c) { return c.High(); });
}

std::vector<double> OscillatorBuild::Lows(Candles candles) {
    return Prices(candles, [](const market::FootprintCandle& c) { return c.Low(); });
}

Overlay OscillatorBuild::Alone(OscillatorPanel panel) {
    OverlayBuilder builder;
    builder.Add(std::move(panel));
    return builder.Build();
}

}  // namespace vc::core::indicators
