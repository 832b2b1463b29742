#pragma once
// Scripted candles for the range and pattern scanners: one candle per call, at tick size 0.25,
// opening one candle length after the previous one.

#include <cstdint>
#include <vector>

#include "Core/Market/FootprintCandle.h"

namespace vc::test {

class CandleScript {
public:
    explicit CandleScript(double firstOpen = 0, double seconds = 900) : next_(firstOpen), seconds_(seconds) {}

    // A candle with this body and quarter-point wicks.
    CandleScript& Body(double open, double close) {
        const double top = open > close ? open : close, bottom = open > close ? close : open;
        return Bar(open, top + 0.25, bottom - 0.25, close);
    }

    CandleScript& Bar(double open, double high, double low, double close) {
        candles_.emplace_back(next_, open, high, low, close, 0.25);
        next_ += seconds_;
        return *this;
    }

    CandleScript& Repeat(int count, double open, double close) {
        for (int i = 0; i < count; ++i) Body(open, close);
        return *this;
    }

    std::int32_t Last() const { return static_cast<std::int32_t>(candles_.size()) - 1; }
    const std::vector<core::market::FootprintCandle>& Candles() const { return candles_; }

private:
    std::vector<core::market::FootprintCandle> candles_;
    double next_;
    double seconds_;
};

// A straight line of prices over candle indexes.
struct StraightLine {
    double AtZero;
    double Slope;
    double At(double k) const { return AtZero + Slope * k; }
};

// Appends candles zig-zagging between two lines: peaks on the upper line at firstPeak,
// firstPeak + 2 × half, …, troughs on the lower line half a period later, straight runs between.
// Each body opens on the path and closes 30 % of the way back to the middle of the lines, so that
// the body top of a peak and the body bottom of a trough lie on their lines and every close lies
// strictly inside.
inline void Zigzag(CandleScript& s, int count, StraightLine upper, StraightLine lower, int firstPeak = 1,
                   int half = 4) {
    for (int n = 0; n < count; ++n) {
        const int k = s.Last() + 1;
        const int phase = (((k - firstPeak) % (2 * half)) + 2 * half) % (2 * half);
        const double f =
            phase <= half ? 1.0 - static_cast<double>(phase) / half : static_cast<double>(phase - half) / half;
        const double u = upper.At(k), l = lower.At(k);
        const double p = l + f * (u - l);
        s.Body(p, p + 0.3 * ((u + l) / 2 - p));
    }
}

}  // namespace vc::test
