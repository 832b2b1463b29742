#pragma once
// Candle series for the trend and heads-up display tests.

#include <cmath>
#include <random>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframe.h"

namespace vc::test {

using core::market::FootprintCandle;
using core::market::Timeframe;

inline constexpr double Start = 1717977600;  // 2024-06-10 00:00 UTC, a Monday

// Candles of a timeframe from `Start` on: a slow wave with an upward drift and noise.
inline std::vector<FootprintCandle> Series(const Timeframe& tf, int count, double wavePeriod, double amplitude, double drift,
                                    unsigned seed = 5) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, amplitude * 0.04);
    std::vector<FootprintCandle> candles;
    double t = tf.OpenTime(Start);
    double previous = 100;
    for (int i = 0; i < count; ++i) {
        const double close = 100 + drift * i + amplitude * std::sin(2 * M_PI * i / wavePeriod) + noise(rng);
        const double high = std::max(previous, close) + std::fabs(noise(rng));
        const double low = std::min(previous, close) - std::fabs(noise(rng));
        candles.emplace_back(t, previous, high, low, close, 0.25);
        previous = close;
        // The next open time: D1 and W1 candles follow the session clock.
        t = tf.OpenTime(t + tf.Seconds + (tf.Seconds >= 86400 ? 7200 : 0));
    }
    return candles;
}

}  // namespace vc::test
