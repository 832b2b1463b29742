/*
 * Keeps one running value that each bar moves towards its true range, which includes any gap from
 * the previous close.
 */
#include "Core/Analysis/WilderAtr.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vc::core::analysis {

double WilderAtr::Add(double high, double low, double close) noexcept {
    double trueRange = high - low;
    if (previousClose_) {
        const double p = *previousClose_;
        trueRange = std::max({trueRange, std::fabs(high - p), std::fabs(low - p)});
    }
    previousClose_ = close;
    if (samples_ < std::numeric_limits<std::int32_t>::max()) ++samples_;
    // With period 3, ranges 2, 4 and 6 give 2, 3 and 4; afterwards the divisor stays 3.
    value_ += (trueRange - value_) / std::min(samples_, period_);
    return samples_ < period_ ? 0 : value_;
}

}  // namespace vc::core::analysis
