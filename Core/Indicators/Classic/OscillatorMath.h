#pragma once
// The arithmetic of the oscillator panels. Every result has one element per input value, NaN where
// no value exists (yet). A period below 1 gives no value anywhere.

#include <span>
#include <vector>

namespace vc::core::indicators {

class OscillatorMath {
public:
    // Exponential average that skips NaN inputs: the mean of the first `period` numbers, written at
    // the position of the last of them, then v × k + (1 − k) × previous with k = 2 / (period + 1)
    // at each later number. A NaN input leaves NaN and does not move the average.
    static std::vector<double> Ema(std::span<const double> values, int period);

    // Element i, from period − 1 on, is the mean of values i − period + 1 .. i when none is NaN.
    static std::vector<double> Sma(std::span<const double> values, int period);

    // Wilder's relative strength index: element `period` from the plain means of the first
    // `period` gains and losses, each later one by Wilder's smoothing; an unchanged close repeats
    // the previous element exactly. All NaN when period is at least the number of closes.
    static std::vector<double> Rsi(std::span<const double> closes, int period);

    // Element i, from period − 1 on: where close[i] lies between the lowest low and the highest
    // high of the window i − period + 1 .. i, in per cent; 50 for a window without range. A NaN
    // close[i], or a NaN high or low in the window, leaves NaN.
    static std::vector<double> Stochastic(std::span<const double> close, std::span<const double> high,
                                          std::span<const double> low, int period);

    // The index value of an average gain and loss: 50 without either, 100 without a loss.
    static double RsiOf(double gain, double loss) noexcept;
};

}  // namespace vc::core::indicators
