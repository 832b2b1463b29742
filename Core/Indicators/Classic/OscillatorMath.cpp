/*
 * Provides the averages and indexes behind the oscillators as functions without shared state. Each
 * returns an array as long as its first input, with NaN where there is no result yet, so that
 * indexes keep matching candles and one result can feed the next. A period below 1 gives NaN
 * throughout.
 */
#include "Core/Indicators/Classic/OscillatorMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace vc::core::indicators {

namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

std::vector<double> Nan(std::size_t count) { return std::vector<double>(count, NoValue); }

}  // namespace

std::vector<double> OscillatorMath::Ema(std::span<const double> values, int period) {
    std::vector<double> out = Nan(values.size());
    if (period < 1) return out;
    // The weight of the newest value, for example 2 / 10 = 0.2 for a period of 9.
    const double k = 2.0 / (period + 1.0);
    double sum = 0;
    double average = 0;
    int seen = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // A gap stays NaN in the output and leaves the running average as it was, which lets a
        // series with a NaN lead be averaged again.
        if (std::isnan(v)) continue;
        if (seen < period) {
            sum += v;
            if (++seen < period) continue;
            // The first result is the plain mean of the first period numbers. With period 3, the
            // values 1, 2, 3, 5 give NaN, NaN, 2 and then 5 * 0.5 + 0.5 * 2 = 3.5.
            average = sum / period;
        } else {
            average = v * k + (1 - k) * average;
        }
        out[i] = average;
    }
    return out;
}

std::vector<double> OscillatorMath::Sma(std::span<const double> values, int period) {
    std::vector<double> out = Nan(values.size());
    if (period < 1) return out;
    const std::size_t p = static_cast<std::size_t>(period);
    for (std::size_t i = p - 1; i < values.size(); ++i) {
        // Summed afresh for each window: a NaN carried in a running sum would spoil all later
        // results, here only the windows that contain it.
        double sum = 0;
        for (std::size_t j = i + 1 - p; j <= i; ++j) sum += values[j];
        out[i] = sum / period;  // NaN when a value in the window is
    }
    return out;
}

double OscillatorMath::RsiOf(double gain, double loss) noexcept {
    // Avoids dividing by zero: no movement at all is neutral, gains without losses are the
    // maximum. Otherwise a gain of 2 and a loss of 1 give 100 - 100 / 3, about 66.7.
    if (loss == 0) return gain == 0 ? 50 : 100;
    return 100 - 100 / (gain / loss + 1);
}

std::vector<double> OscillatorMath::Rsi(std::span<const double> closes, int period) {
    std::vector<double> out = Nan(closes.size());
    // The first result needs period changes and therefore period + 1 closes. The closes must be
    // numbers, since a NaN makes every later result NaN.
    if (period < 1 || static_cast<std::size_t>(period) >= closes.size()) return out;
    const std::size_t p = static_cast<std::size_t>(period);
    double gain = 0;
    double loss = 0;
    for (std::size_t i = 1; i <= p; ++i) {
        const double change = closes[i] - closes[i - 1];
        if (change > 0)
            gain += change;
        else
            loss -= change;
    }
    gain /= period;
    loss /= period;
    out[p] = RsiOf(gain, loss);
    for (std::size_t i = p + 1; i < closes.size(); ++i) {
        const double change = closes[i] - closes[i - 1];
        // Wilder's smoothing: with period 14 the old average keeps 13 parts and the new change
        // gets one. A rise adds 0 to the loss, a fall adds 0 to the gain.
        gain = (std::max(change, 0.0) + (period - 1.0) * gain) / period;
        loss = ((period - 1.0) * loss + std::max(-change, 0.0)) / period;
        // An unchanged close scales both averages alike: the index stays exactly where it was
        // (recomputed, its last bits would wander and a flat stochastic RSI would swing).
        out[i] = change == 0 ? out[i - 1] : RsiOf(gain, loss);
    }
    return out;
}

std::vector<double> OscillatorMath::Stochastic(std::span<const double> close, std::span<const double> high,
                                               std::span<const double> low, int period) {
    const std::size_t count = std::min({close.size(), high.size(), low.size()});
    std::vector<double> out = Nan(close.size());
    if (period < 1) return out;
    const std::size_t p = static_cast<std::size_t>(period);
    for (std::size_t i = p - 1; i < count; ++i) {
        if (std::isnan(close[i])) continue;
        double highest = -std::numeric_limits<double>::infinity();
        double lowest = std::numeric_limits<double>::infinity();
        bool gap = false;
        for (std::size_t j = i + 1 - p; j <= i && !gap; ++j) {
            // Tracked separately because std::max and std::min, with the NaN as second argument,
            // would return the old extreme and hide the gap.
            gap = std::isnan(high[j]) || std::isnan(low[j]);
            highest = std::max(highest, high[j]);
            lowest = std::min(lowest, low[j]);
        }
        if (gap) continue;
        const double range = highest - lowest;
        // A flat window has no range to divide by and counts as the middle. With a low of 90, a
        // high of 110 and a close of 105 the result is 15 / 20 * 100 = 75.
        out[i] = range <= 0 ? 50 : (close[i] - lowest) / range * 100;
    }
    return out;
}

}  // namespace vc::core::indicators
