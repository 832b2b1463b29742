#pragma once
// Series and panels of the oscillator indicators, built from value arrays over the candles.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "Core/Indicators/Framework/Overlay.h"
#include "Core/Indicators/Framework/PanelSeries.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class OscillatorBuild {
public:
    using Candles = std::span<const market::FootprintCandle>;

    // A line series with one point (open time of candle i, values[i]) for each i from
    // max(from, 0) to min(to, values − 1) whose value is a number, in order.
    static PanelSeries Series(std::string name, std::string color, Candles candles, std::span<const double> values,
                              std::ptrdiff_t from, std::ptrdiff_t to, double width = 1.5);

    // The closes, highs and lows of the candles.
    static std::vector<double> Closes(Candles candles);
    static std::vector<double> Highs(Candles candles);
    static std::vector<double> Lows(Candles candles);

    // An overlay whose only element is the panel.
    static Overlay Alone(OscillatorPanel panel);
};

}  // namespace vc::core::indicators
