/*
 * Computes an average line with a band on each side and turns them into overlay segments.
 * ComputeClosed and ComputeLive first ask IsHidden, then hand Build their candles and the range to
 * draw; Build gets the values from Bands and passes each line to Averages::Line. HiddenBecause
 * applies the same IsHidden rule, so the explanation and the empty overlay agree for the same
 * display and settings.
 */
#include "Core/Indicators/Classic/BollingerIndicator.h"

#include <algorithm>
#include <string>

#include "Core/Analysis/HudSnapshot.h"
#include "Core/Indicators/Averages/Averages.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"

namespace vc::core::indicators {

std::string_view BollingerIndicator::Key() const { return IndicatorKey; }

bool BollingerIndicator::IsHidden(const IndicatorInput& input, const BollingerSettings& settings) {
    // The raw pointer is used only within this expression, so even a temporary returned by Hud()
    // lives until the check is done.
    return IsHidden(input.Hud().get(), settings);
}

bool BollingerIndicator::IsHidden(const analysis::HudSnapshot* hud, const BollingerSettings& settings) {
    // Without a display there is no verdict, so a null hud leaves the bands visible.
    return settings.OnlyWhenRanging && hud && !hud->IsRanging();
}

std::optional<std::string> BollingerIndicator::HiddenBecause(const analysis::HudSnapshot* hud,
                                                             const IndicatorSettings& settings) const {
    const auto* typed = settings.TryAs<BollingerSettings>();
    // Settings of another type give no reason, just like bands that are showing.
    if (!typed || !IsHidden(hud, *typed)) return std::nullopt;
    return "se dibujan solo con el mercado en rango (2 de 3 temporalidades del HUD) y ahora no lo está; para verlas "
           "siempre, desmarca «Solo en rango» en sus ajustes (⚙)";
}

BollingerIndicator::BandLines BollingerIndicator::Bands(Candles candles, int period, double multiplier) {
    // A period of 1 would leave one close per window and no spread, so 2 is the floor.
    const int n = std::max(period, 2);
    BandLines bands{Averages::Simple(candles, n), {}, {}};
    // Needs the finished middle line as input, so the average must be computed first.
    const std::vector<double> deviation = Averages::StandardDeviation(candles, bands.Middle, n);
    bands.Upper.resize(candles.size());
    bands.Lower.resize(candles.size());
    for (std::size_t i = 0; i < candles.size(); ++i) {
        // With a middle of 100, a deviation of 2 and a multiplier of 2 the bands lie at 104 and
        // 96; a NaN in either input makes both bands NaN.
        bands.Upper[i] = bands.Middle[i] + multiplier * deviation[i];
        bands.Lower[i] = bands.Middle[i] - multiplier * deviation[i];
    }
    return bands;
}

Overlay BollingerIndicator::Build(Candles candles, const BollingerSettings& settings, std::ptrdiff_t first,
                                  std::ptrdiff_t last) {
    // A segment starts at the candle before, so candle 0 has none; this also catches an empty
    // span, for which callers pass -1.
    if (last <= 0) return Overlay::Empty();
    const BandLines bands = Bands(candles, settings.Period, settings.Multiplier);
    const std::string band = settings.BandColor.value_or("");
    const std::string middle = settings.MiddleColor.value_or("");
    const auto bandColor = [&](double, double) -> const std::string& { return band; };
    const auto middleColor = [&](double, double) -> const std::string& { return middle; };
    const double width = settings.LineWidth;
    OverlayBuilder builder;
    const std::ptrdiff_t lines = settings.ShowMiddle ? 3 : 2;
    // An upper bound on the segments: 100 candles with first 1, last 99 and three lines give 3 *
    // (99 - 1 + 1) = 297, the live call 3. The sum stays signed and is held at 0 because a
    // negative count would turn into a huge size_t.
    builder.Reserve(static_cast<std::size_t>(std::max<std::ptrdiff_t>(
        0, lines * (std::min<std::ptrdiff_t>(last, static_cast<std::ptrdiff_t>(candles.size()) - 1) - std::max<std::ptrdiff_t>(first, 1) + 1))));
    Averages::Line(candles, bands.Upper, first, last, bandColor, width, builder);
    Averages::Line(candles, bands.Lower, first, last, bandColor, width, builder);
    if (settings.ShowMiddle) Averages::Line(candles, bands.Middle, first, last, middleColor, width, builder);
    return builder.Build();
}

Overlay BollingerIndicator::ComputeClosed(const IndicatorInput& input, const BollingerSettings& settings) const {
    if (IsHidden(input, settings)) return Overlay::Empty();
    const Candles closed = input.Closed().Span();
    return Build(closed, settings, 1, static_cast<std::ptrdiff_t>(closed.size()) - 1);
}

Overlay BollingerIndicator::ComputeLive(const IndicatorInput& input, const BollingerSettings& settings) const {
    const Candles all = input.Candles();
    if (all.size() < 2 || IsHidden(input, settings)) return Overlay::Empty();
    const auto last = static_cast<std::ptrdiff_t>(all.size()) - 1;
    // The bands are computed over all candles, as the last window reaches back into closed ones,
    // but only the final segment is drawn.
    return Build(all, settings, last, last);
}

}  // namespace vc::core::indicators
