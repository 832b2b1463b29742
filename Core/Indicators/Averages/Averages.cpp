#include "Core/Indicators/Averages/Averages.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vc::core::indicators {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The exact sum of the values added and removed so far, kept as non-overlapping partials, and
// rounded once when read. A window's mean therefore depends only on the closes inside it, never on
// the order in which the window moved: equal windows give equal means.
class ExactSum {
public:
    void Add(double x) {
        std::size_t kept = 0;
        for (double y : partials_) {
            if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
            const double high = x + y;
            const double low = y - (high - x);
            if (low != 0) partials_[kept++] = low;
            x = high;
        }
        partials_.resize(kept);
        partials_.push_back(x);
    }

    double Value() const {
        std::size_t n = partials_.size();
        if (n == 0) return 0;
        double high = partials_[--n];
        double low = 0;
        while (n > 0) {
            const double x = high;
            const double y = partials_[--n];
            high = x + y;
            low = y - (high - x);
            if (low != 0) break;
        }
        // Round half to even on the exact value: a half-way low is settled by the next partial.
        if (n > 0 && ((low < 0 && partials_[n - 1] < 0) || (low > 0 && partials_[n - 1] > 0))) {
            const double y = low * 2;
            const double x = high + y;
            if (y == x - high) high = x;
        }
        return high;
    }

private:
    std::vector<double> partials_;
};

}  // namespace

std::vector<double> Averages::Nan(std::size_t count) { return std::vector<double>(count, NaN); }

std::vector<double> Averages::Simple(Candles candles, int period) {
    std::vector<double> out = Nan(candles.size());
    if (period < 1) return out;
    const std::size_t p = static_cast<std::size_t>(period);
    ExactSum sum;
    std::size_t nonFinite = 0;  // in the window; they make its mean NaN
    auto enter = [&](double close, int sign) {
        if (std::isfinite(close))
            sum.Add(sign * close);
        else if (sign > 0)
            ++nonFinite;
        else
            --nonFinite;
    };
    for (std::size_t i = 0; i < candles.size(); ++i) {
        enter(candles[i].Close(), 1);
        if (i >= p) enter(candles[i - p].Close(), -1);
        if (i + 1 >= p && nonFinite == 0) out[i] = sum.Value() / period;
    }
    return out;
}

std::vector<double> Averages::Exponential(Candles candles, int period) {
    std::vector<double> out = Nan(candles.size());
    if (period < 1 || candles.size() < static_cast<std::size_t>(period)) return out;
    const std::size_t p = static_cast<std::size_t>(period);
    ExactSum sum;
    for (std::size_t i = 0; i < p; ++i) sum.Add(candles[i].Close());
    double value = sum.Value() / period;
    out[p - 1] = value;
    const double k = 2.0 / (period + 1.0);
    for (std::size_t i = p; i < candles.size(); ++i) {
        value += (candles[i].Close() - value) * k;
        out[i] = value;
    }
    return out;
}

std::vector<double> Averages::StandardDeviation(Candles candles, std::span<const double> means, int period) {
    std::vector<double> out = Nan(candles.size());
    if (period < 1) return out;
    const std::size_t p = static_cast<std::size_t>(period);
    for (std::size_t i = p - 1; i < candles.size() && i < means.size(); ++i) {
        double squares = 0;
        for (std::size_t j = i + 1 - p; j <= i; ++j) {
            const double d = candles[j].Close() - means[i];
            squares += d * d;
        }
        out[i] = std::sqrt(squares / period);
    }
    return out;
}

}  // namespace vc::core::indicators
