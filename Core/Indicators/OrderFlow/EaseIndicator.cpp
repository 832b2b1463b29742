#include "Core/Indicators/OrderFlow/EaseIndicator.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Core/Indicators/Framework/OverlayBuilder.h"

namespace vc::core::indicators {

namespace {

// The median of the side's positive values in the window; the scratch list is reused.
double MedianOf(std::size_t position, std::span<const EaseIndicator::Raw> raw, int window, EaseIndicator::Side side,
                std::vector<double>& scratch) {
    scratch.clear();
    const auto from = static_cast<std::size_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(position) - window));
    for (std::size_t k = from; k < position && k < raw.size(); ++k) {
        const double v = side == EaseIndicator::Side::Bullish ? raw[k].Bullish : raw[k].Bearish;
        if (v > 0) scratch.push_back(v);
    }
    if (scratch.size() < static_cast<std::size_t>(EaseIndicator::MinBaselineSamples)) return 0;
    const std::size_t mid = scratch.size() / 2;
    std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(mid), scratch.end());
    const double upper = scratch[mid];
    if (scratch.size() % 2 == 1) return upper;
    const double lower = *std::max_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(mid));
    return (lower + upper) / 2;
}

double Relative(std::size_t position, std::span<const EaseIndicator::Raw> raw, int window, EaseIndicator::Side side,
                double value, std::vector<double>& scratch) {
    if (!(value > 0)) return 0;
    const double median = MedianOf(position, raw, window, side, scratch);
    return median > 0 ? value / median : 0;
}

EaseReading ReadingOf(std::size_t position, std::span<const EaseIndicator::Raw> raw, const EaseSettings& settings,
                      std::vector<double>& scratch) {
    const double bull =
        Relative(position, raw, settings.MedianBars, EaseIndicator::Side::Bullish, raw[position].Bullish, scratch);
    const double bear =
        Relative(position, raw, settings.MedianBars, EaseIndicator::Side::Bearish, raw[position].Bearish, scratch);
    const double confirm = settings.ConfirmPercent / 100.0;
    const double opposing = settings.OpposingMaxPercent / 100.0;
    const bool bullish = bull >= confirm && bear < opposing;
    const bool bearish = bear >= confirm && bull < opposing;
    const EaseConfirmation confirmation = bullish == bearish ? EaseConfirmation::None
                                          : bullish          ? EaseConfirmation::Bullish
                                                             : EaseConfirmation::Bearish;
    return {bull, bear, confirmation};
}

}  // namespace

EaseIndicator::Raw EaseIndicator::RawEase(const market::FootprintCandle& candle) noexcept {
    const double tick = candle.TickSize();
    if (!(tick > 0)) return {};
    const double buy = (candle.TotalVolume() + candle.Delta()) * 0.5;
    const double sell = (candle.TotalVolume() - candle.Delta()) * 0.5;
    const double up = std::max(0.0, (candle.High() - candle.Open()) / tick);
    const double down = std::max(0.0, (candle.Open() - candle.Low()) / tick);
    return {buy > 0 ? up / buy : 0, sell > 0 ? down / sell : 0};
}

double EaseIndicator::AgainstMedian(std::size_t position, std::span<const Raw> raw, int window, Side side,
                                    double value) {
    std::vector<double> scratch;
    return Relative(position, raw, window, side, value, scratch);
}

EaseReading EaseIndicator::Evaluate(std::size_t position, std::span<const Raw> raw, const EaseSettings& settings) {
    std::vector<double> scratch;
    return ReadingOf(position, raw, settings, scratch);
}

EaseIndicator::Readings EaseIndicator::Analyze(std::span<const market::FootprintCandle> candles,
                                               const EaseSettings& settings, std::size_t first) {
    Readings readings;
    if (candles.empty()) return readings;
    const std::size_t start = std::min(first, candles.size() - 1);
    const auto base = static_cast<std::size_t>(
        std::max<std::int64_t>(0, static_cast<std::int64_t>(start) - std::max(settings.MedianBars, 0)));
    std::vector<Raw> raw;
    raw.reserve(candles.size() - base);
    for (std::size_t i = base; i < candles.size(); ++i) raw.push_back(RawEase(candles[i]));
    std::vector<double> scratch;
    for (std::size_t j = start; j < candles.size(); ++j) {
        const EaseReading reading = ReadingOf(j - base, raw, settings, scratch);
        if (reading.Bullish > 0 || reading.Bearish > 0) readings[candles[j].OpenTime()] = reading;
    }
    return readings;
}

std::string EaseIndicator::ColorOf(std::string_view color, bool confirmed) {
    if (confirmed) return std::string(color);
    if (!color.empty() && color.front() == '#') color.remove_prefix(1);
    return "#" + std::string(FadedAlpha) + std::string(color);
}

Overlay EaseIndicator::BuildOverlay(const Readings& readings, const EaseSettings& settings) {
    const double fullScale = settings.FullScalePercent / 100.0;
    const std::string bullishConfirmed = ColorOf(BullishColor, true);
    const std::string bullishFaded = ColorOf(BullishColor, false);
    const std::string bearishConfirmed = ColorOf(BearishColor, true);
    const std::string bearishFaded = ColorOf(BearishColor, false);
    OverlayBuilder builder;
    for (const auto& [time, r] : readings) {
        if (r.Bullish > 0) {
            const bool confirmed = r.Confirmation == EaseConfirmation::Bullish;
            builder.Add(PanelBar{time, std::min(1.0, r.Bullish / fullScale),
                                 confirmed ? bullishConfirmed : bullishFaded, confirmed});
        }
        if (r.Bearish > 0) {
            const bool confirmed = r.Confirmation == EaseConfirmation::Bearish;
            builder.Add(PanelBar{time, -std::min(1.0, r.Bearish / fullScale),
                                 confirmed ? bearishConfirmed : bearishFaded, confirmed});
        }
    }
    return builder.Build();
}

Overlay EaseIndicator::ComputeClosed(const IndicatorInput& input, const EaseSettings& settings) const {
    return BuildOverlay(Analyze(input.Closed().Span(), settings, 0), settings);
}

Overlay EaseIndicator::ComputeLive(const IndicatorInput& input, const EaseSettings& settings) const {
    const auto all = input.Candles();
    if (all.size() < 2) return Overlay::Empty();
    return BuildOverlay(Analyze(all, settings, all.size() - 1), settings);
}

}  // namespace vc::core::indicators
