/*
 * Turns candles into bubble markers in two steps: a BigTradesScanner picks the trades that stand
 * out in their period, then BuildOverlay gives each one a price, colour, size and optional label.
 * The closed part feeds the closed candles through a fresh scanner, while the live part yields
 * bubbles for the last candle only and uses the earlier ones just for their statistics. Both parts
 * share BuildOverlay, so a bubble is drawn by the same rules in either.
 */
#include "Core/Indicators/OrderFlow/BigTradesIndicator.h"

#include <algorithm>

#include "Core/Common/ColorText.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Indicators/OrderFlow/BigTradesScanner.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::indicators {

namespace {

// The colour at the fill's alpha; a colour text that cannot be read is kept, and draws magenta.
std::string Translucent(const std::optional<std::string>& color, std::int64_t alpha) {
    const std::string text = color.value_or(std::string());
    // The clamp runs on the 64-bit value before it is narrowed to int, so an opacity of 200
    // percent (alpha 510) ends at 255.
    auto translucent = common::ColorText::WithAlpha(text, static_cast<int>(std::clamp<std::int64_t>(alpha, 0, 255)),
                                                    common::ColorText::HexCase::Lower);
    return translucent ? std::move(*translucent) : text;
}

}  // namespace

std::vector<Bubble> BigTradesIndicator::Compute(std::span<const market::FootprintCandle> candles,
                                                const BigTradesSettings& settings) {
    BigTradesScanner scanner(settings);
    std::vector<Bubble> all;
    // Candles must come oldest first, because the scanner judges each one against the totals left
    // by those before it.
    for (const market::FootprintCandle& candle : candles) {
        std::vector<Bubble> bubbles = scanner.Feed(candle);
        all.insert(all.end(), bubbles.begin(), bubbles.end());
    }
    return all;
}

double BigTradesIndicator::BubbleDiameter(const Bubble& bubble, const BigTradesSettings& settings) noexcept {
    // Maps a ratio of 1 to 0 and a ratio of 4 to 1. With the default diameters 6 and 26, a ratio
    // of 2.5 gives t = 0.5 and a diameter of 16, which is just enough for a label.
    double t = (bubble.Ratio - 1) / 3;
    t = t > 0 ? std::min(t, 1.0) : 0.0;  // NaN counts as 0
    const double minimum = settings.MinDiameter;
    // A maximum set below the minimum is raised to it, so bubbles then share one size instead of
    // shrinking as the ratio grows.
    const double maximum = std::max<double>(settings.MaxDiameter, minimum);
    return minimum + t * (maximum - minimum);
}

Overlay BigTradesIndicator::BuildOverlay(std::span<const Bubble> bubbles, const BigTradesSettings& settings,
                                         double tickSize) {
    // Multiplying before dividing keeps the integer result from collapsing to 0: 30 percent gives
    // 7650 / 100 = 76.
    const std::int64_t alpha = static_cast<std::int64_t>(settings.OpacityPercent) * 255 / 100;
    const std::string buy = Translucent(settings.BuyColor, alpha);
    const std::string sell = Translucent(settings.SellColor, alpha);
    OverlayBuilder builder;
    for (const Bubble& b : bubbles) {
        const double diameter = BubbleDiameter(b, settings);
        Marker marker;
        marker.Time = b.OpenTime;
        marker.Price = market::PriceMath::TicksToPrice(b.PriceTicks, tickSize);
        marker.Kind = MarkerKinds::Bubble;
        marker.Color = b.IsBuy ? buy : sell;
        if (settings.ShowLabels && diameter >= LabelMinDiameter) marker.Text = common::FormatNumber(b.Size, "0.##");
        marker.Direction = 1;
        marker.Size = diameter;
        builder.Add(std::move(marker));
    }
    return builder.Build();
}

Overlay BigTradesIndicator::ComputeClosed(const IndicatorInput& input, const BigTradesSettings& settings) const {
    return BuildOverlay(Compute(input.Closed().Span(), settings), settings, input.TickSize());
}

Overlay BigTradesIndicator::ComputeLive(const IndicatorInput& input, const BigTradesSettings& settings) const {
    const auto all = input.Candles();
    // Without this return, size() - 1 below would wrap around and back() would read from an empty
    // span.
    if (all.empty()) return Overlay::Empty();
    BigTradesScanner scanner(settings);
    const std::vector<Bubble> bubbles = scanner.FeedLive(all.first(all.size() - 1), all.back());
    return BuildOverlay(bubbles, settings, input.TickSize());
}

}  // namespace vc::core::indicators
