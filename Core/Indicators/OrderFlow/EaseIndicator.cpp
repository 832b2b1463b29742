/*
 * Rates how far price moved from the open per contract traded on each side, relative to what the
 * preceding candles needed. Analyze computes the raw values, slides one sorted baseline per side
 * along them and turns each candle into a reading, which BuildOverlay draws as bars above or below
 * zero. ComputeClosed does this for the closed candles and ComputeLive for the last candle of the
 * full list. Evaluate and AgainstMedian reach the same figures for a single position by building
 * its baseline from scratch.
 */
#include "Core/Indicators/OrderFlow/EaseIndicator.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "Core/Indicators/Framework/OverlayBuilder.h"

namespace vc::core::indicators {

namespace {

using Raw = EaseIndicator::Raw;
using Side = EaseIndicator::Side;

double ValueOf(const Raw& raw, Side side) noexcept { return side == Side::Bullish ? raw.Bullish : raw.Bearish; }

// The median of ascending values; 0 with fewer than the baseline's samples.
double MedianOfSorted(const std::vector<double>& ascending) noexcept {
    const std::size_t n = ascending.size();
    if (n < static_cast<std::size_t>(EaseIndicator::MinBaselineSamples)) return 0;
    // Ten values average indexes 4 and 5; eleven take index 5.
    return n % 2 == 1 ? ascending[n / 2] : (ascending[n / 2 - 1] + ascending[n / 2]) / 2;
}

// A median of 0 means too few samples, so the test both reports no reading and prevents a division
// by 0.
double Relative(double value, double median) noexcept { return value > 0 && median > 0 ? value / median : 0; }

EaseReading ReadingOf(double bull, double bear, const EaseSettings& settings) noexcept {
    const double confirm = settings.ConfirmPercent / 100.0;
    const double opposing = settings.OpposingMaxPercent / 100.0;
    // With 150 and 100 percent, 1.6 against 0.8 confirms, while 1.6 against exactly 1.0 does not.
    // A side without a reading counts as 0 here.
    const bool bullish = bull >= confirm && bear < opposing;
    const bool bearish = bear >= confirm && bull < opposing;
    // Both sides can pass when the opposing limit lies above the confirm limit: with 150 and 200
    // percent, 1.7 on each side passes twice and yields None.
    const EaseConfirmation confirmation = bullish == bearish ? EaseConfirmation::None
                                          : bullish          ? EaseConfirmation::Bullish
                                                             : EaseConfirmation::Bearish;
    return {bull, bear, confirmation};
}

// The side's positive values of the positions before `position`, at most `window` back, ascending.
std::vector<double> Baseline(std::size_t position, std::span<const Raw> raw, int window, Side side) {
    std::vector<double> values;
    // Signed arithmetic stops the start at 0 near the front of the list. A window of 0 or less
    // starts at or after the position and leaves the baseline empty.
    const auto from = static_cast<std::size_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(position) - window));
    for (std::size_t k = from; k < position && k < raw.size(); ++k)
        if (const double v = ValueOf(raw[k], side); v > 0) values.push_back(v);
    std::sort(values.begin(), values.end());
    return values;
}

// The same baseline kept sorted while it slides one position at a time.
class SlidingBaseline {
public:
    // The span is a view, so the raw values must outlive this object.
    SlidingBaseline(std::span<const Raw> raw, int window, Side side, std::size_t first)
        : raw_(raw), window_(window), side_(side), position_(first), values_(Baseline(first, raw, window, side)) {}

    double Median() const noexcept { return MedianOfSorted(values_); }

    // Call it after reading the median of the current position: it adds that position's own value
    // for the next one. With a window of 50, leaving position 50 adds value 50 and drops value 0,
    // so position 51 sees 1 to 50.
    void Advance() {
        if (window_ > 0) {
            Add(ValueOf(raw_[position_], side_));
            if (position_ >= static_cast<std::size_t>(window_)) Remove(ValueOf(raw_[position_ - window_], side_));
        }
        ++position_;
    }

private:
    void Add(double v) {
        if (v > 0) values_.insert(std::upper_bound(values_.begin(), values_.end(), v), v);
    }
    // The filter must match the one in Add. It ensures that the value was inserted earlier, so
    // lower_bound lands on an equal element.
    void Remove(double v) {
        if (v > 0) values_.erase(std::lower_bound(values_.begin(), values_.end(), v));
    }

    std::span<const Raw> raw_;
    int window_;
    Side side_;
    std::size_t position_;
    std::vector<double> values_;
};

}  // namespace

EaseIndicator::Raw EaseIndicator::RawEase(const market::FootprintCandle& candle) noexcept {
    const double tick = candle.TickSize();
    // Written as a negation so that a NaN tick size is rejected too.
    if (!(tick > 0)) return {};
    // Total is buys plus sells and delta is buys minus sells: 100 and 20 give 60 bought and 40
    // sold. A rise of 12 ticks is then 12 / 60 = 0.2 per contract.
    const double buy = (candle.TotalVolume() + candle.Delta()) * 0.5;
    const double sell = (candle.TotalVolume() - candle.Delta()) * 0.5;
    const double up = std::max(0.0, (candle.High() - candle.Open()) / tick);
    const double down = std::max(0.0, (candle.Open() - candle.Low()) / tick);
    return {buy > 0 ? up / buy : 0, sell > 0 ? down / sell : 0};
}

double EaseIndicator::AgainstMedian(std::size_t position, std::span<const Raw> raw, int window, Side side,
                                    double value) {
    if (!(value > 0)) return 0;
    return Relative(value, MedianOfSorted(Baseline(position, raw, window, side)));
}

// The position must lie inside raw, as it is read without a check.
EaseReading EaseIndicator::Evaluate(std::size_t position, std::span<const Raw> raw, const EaseSettings& settings) {
    return ReadingOf(AgainstMedian(position, raw, settings.MedianBars, Side::Bullish, raw[position].Bullish),
                     AgainstMedian(position, raw, settings.MedianBars, Side::Bearish, raw[position].Bearish),
                     settings);
}

EaseIndicator::Readings EaseIndicator::Analyze(std::span<const market::FootprintCandle> candles,
                                               const EaseSettings& settings, std::size_t first) {
    Readings readings;
    if (candles.empty()) return readings;
    // A first index past the end falls back to the last candle.
    const std::size_t start = std::min(first, candles.size() - 1);
    // Raw values are needed just one window before the start. For the last of 1000 candles and 50
    // median bars, base is 949 and 51 values are computed.
    const auto base = static_cast<std::size_t>(
        std::max<std::int64_t>(0, static_cast<std::int64_t>(start) - std::max(settings.MedianBars, 0)));
    std::vector<Raw> raw;
    raw.reserve(candles.size() - base);
    for (std::size_t i = base; i < candles.size(); ++i) raw.push_back(RawEase(candles[i]));
    // Baseline positions count from base, not from the start of the candles.
    SlidingBaseline bullish(raw, settings.MedianBars, Side::Bullish, start - base);
    SlidingBaseline bearish(raw, settings.MedianBars, Side::Bearish, start - base);
    for (std::size_t j = start; j < candles.size(); ++j) {
        const Raw& r = raw[j - base];
        const EaseReading reading =
            ReadingOf(Relative(r.Bullish, bullish.Median()), Relative(r.Bearish, bearish.Median()), settings);
        // Candles with no reading on either side are left out. Readings are keyed by open time, so
        // a repeated time would keep the later one.
        if (reading.Bullish > 0 || reading.Bearish > 0) readings[candles[j].OpenTime()] = reading;
        bullish.Advance();
        bearish.Advance();
    }
    return readings;
}

std::string EaseIndicator::ColorOf(std::string_view color, bool confirmed) {
    if (confirmed) return std::string(color);
    if (!color.empty() && color.front() == '#') color.remove_prefix(1);
    // The alpha goes in front of the colour digits: #3ddc97 becomes #993ddc97.
    return fmt::format("#{}{}", FadedAlpha, color);
}

Overlay EaseIndicator::BuildOverlay(const Readings& readings, const EaseSettings& settings) {
    // With 300 percent a ratio of 1.5 fills half the height, and ratios from 3 up are cut to the
    // full height of 1.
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
    // A lone candle has no predecessors to form a baseline.
    if (all.size() < 2) return Overlay::Empty();
    return BuildOverlay(Analyze(all, settings, all.size() - 1), settings);
}

}  // namespace vc::core::indicators
