/*
 * Values option legs at expiry and reduces the payoff to its extremes, break-evens and drawable
 * points. Summary prices the legs at 0 and at the strikes, then hands those values and the slope
 * of the upper tail to BreakEvens. Curve adds Summary's break-evens to the strikes and values the
 * chosen prices again with ProfitAt. Nothing is stored between calls.
 */
#include "Core/Options/StrategyPayoff.h"

#include <algorithm>
#include <cmath>

#include "Core/Common/Numeric.h"

namespace vc::core::options {

namespace {

// Larger and smaller of two numbers, NaN when either is NaN.
double MaxOf(double a, double b) noexcept { return std::isnan(a) || std::isnan(b) ? NAN : std::max(a, b); }
double MinOf(double a, double b) noexcept { return std::isnan(a) || std::isnan(b) ? NAN : std::min(a, b); }

// Needs at least one value, since front() is unchecked; Summary and Curve return early without
// legs for that reason.
double MaxOf(std::span<const double> values) noexcept {
    double m = values.front();
    for (double v : values) m = MaxOf(m, v);
    return m;
}

double MinOf(std::span<const double> values) noexcept {
    double m = values.front();
    for (double v : values) m = MinOf(m, v);
    return m;
}

// Ascending with NaN first, each value once (NaN equal to NaN).
void SortDistinct(std::vector<double>& values) {
    // NaN is ordered by hand because std::sort needs a strict weak ordering, which a plain < does
    // not give once NaN is present.
    std::sort(values.begin(), values.end(), [](double a, double b) { return (std::isnan(a) && !std::isnan(b)) || a < b; });
    values.erase(std::unique(values.begin(), values.end(), common::SameDouble), values.end());
}

}  // namespace

double StrategyPayoff::Intrinsic(const StrategyLeg& leg, double price) noexcept {
    const double difference = leg.Right == OptionRight::Call ? price - leg.Strike : leg.Strike - price;
    return MaxOf(0.0, difference);
}

// One put sold at strike 100 for 2.00, multiplier 100, with the underlying at 95: -1 × 100 × (5 -
// 2) = -300.
double StrategyPayoff::ProfitAt(std::span<const StrategyLeg> legs, double underlyingPrice) noexcept {
    double profit = 0;
    for (const StrategyLeg& leg : legs)
        profit += leg.Quantity * leg.Multiplier * (Intrinsic(leg, underlyingPrice) - leg.Price.value_or(0.0));
    return profit;
}

double StrategyPayoff::UpperSlope(std::span<const StrategyLeg> legs) noexcept {
    double slope = 0;
    // Puts are worth 0 above the highest strike, so only calls move the upper tail.
    for (const StrategyLeg& leg : legs)
        if (leg.Right == OptionRight::Call) slope += leg.Quantity * leg.Multiplier;
    return slope;
}

std::vector<double> StrategyPayoff::KeyPrices(std::span<const StrategyLeg> legs) {
    std::vector<double> prices;
    prices.reserve(legs.size() + 1);
    for (const StrategyLeg& leg : legs) prices.push_back(leg.Strike);
    // The payoff's left end: a put is worth most there, so an extreme can lie at 0 as well as at a
    // strike.
    prices.push_back(0.0);
    SortDistinct(prices);
    return prices;
}

PayoffSummary StrategyPayoff::Summary(std::span<const StrategyLeg> legs) {
    if (legs.empty()) return PayoffSummary{};
    const std::vector<double> prices = KeyPrices(legs);
    std::vector<double> values;
    values.reserve(prices.size());
    for (double x : prices) values.push_back(ProfitAt(legs, x));
    const double slope = UpperSlope(legs);

    PayoffSummary summary;
    // A put sold at 100 and one bought at 95 for a credit of 1.50, multiplier 100, give -350 at 0
    // and 95 and 150 at 100. The slope is 0, so both extremes are finite and come from those
    // values.
    summary.UnlimitedProfit = slope > ZeroTolerance;
    summary.UnlimitedLoss = slope < -ZeroTolerance;
    if (!summary.UnlimitedProfit) summary.MaxProfit = MaxOf(values);
    if (!summary.UnlimitedLoss) summary.MaxLoss = MinOf(values);
    summary.BreakEvens = BreakEvens(prices, values, slope);
    for (const StrategyLeg& leg : legs) summary.NetPremium += leg.Premium().value_or(0.0);
    return summary;
}

std::vector<double> StrategyPayoff::BreakEvens(std::span<const double> prices, std::span<const double> values,
                                               double upperSlope) {
    std::vector<double> found;
    const auto add = [&found](double price) {
        if (std::isnan(price)) return;
        // Rounding can yield one zero twice, at a vertex and beside it; the spacing keeps the
        // first.
        for (double f : found)
            if (std::fabs(f - price) < BreakEvenSpacing) return;
        found.push_back(price);
    };
    const std::size_t n = std::min(prices.size(), values.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (std::fabs(values[i]) < ZeroTolerance && prices[i] > 0 &&
            !FlatZeroAround(values.first(n), static_cast<std::int32_t>(i)))
            add(prices[i]);
        // A zero at either end makes the product 0, leaving it to the vertex test above. From -350
        // at 95 to 150 at 100: 95 + 350 / 500 × 5 = 98.5.
        if (i + 1 < n && values[i] * values[i + 1] < 0)
            add(prices[i] + (-values[i] / (values[i + 1] - values[i])) * (prices[i + 1] - prices[i]));
    }
    // The tail crosses zero only when the last value and the slope have opposite signs. A call
    // bought at strike 100 for 2.00, multiplier 100: 100 - (-200) / 100 = 102.
    if (n > 0 && std::fabs(upperSlope) > ZeroTolerance && values[n - 1] * upperSlope < 0)
        add(prices[n - 1] - values[n - 1] / upperSlope);
    std::sort(found.begin(), found.end());
    return found;
}

bool StrategyPayoff::FlatZeroAround(std::span<const double> values, std::int32_t index) noexcept {
    if (index < 0) return false;
    const auto i = static_cast<std::size_t>(index);
    if (i > 0 && i - 1 < values.size() && std::fabs(values[i - 1]) < ZeroTolerance) return true;
    return i + 1 < values.size() && std::fabs(values[i + 1]) < ZeroTolerance;
}

std::vector<PayoffPoint> StrategyPayoff::Curve(std::span<const StrategyLeg> legs, double spot) {
    if (legs.empty()) return {};
    std::vector<double> points;
    for (const StrategyLeg& leg : legs) points.push_back(leg.Strike);
    const PayoffSummary summary = Summary(legs);
    points.insert(points.end(), summary.BreakEvens.begin(), summary.BreakEvens.end());
    if (spot > 0) points.push_back(spot);

    const double lowest = MinOf(points);
    const double highest = MaxOf(points);
    // Points from 95 to 100 with the spot at 98 give a pad of 4.9. The low end is the smaller of
    // 91.2 and 90.1, the high end the larger of 104 and 104.9.
    const double lo0 = MaxOf(0.0, lowest * 0.96);
    const double hi0 = highest * 1.04;
    const double pad = (spot > 0 ? spot : hi0) * 0.05;
    const double lo = MaxOf(0.0, MinOf(lo0, lowest - pad));
    const double hi = MaxOf(hi0, highest + pad);

    std::vector<double> prices;
    // A NaN strike makes both ends NaN, so no point passes and the curve shrinks to a single NaN
    // point.
    for (double p : points)
        if (p > lo && p < hi) prices.push_back(p);
    prices.push_back(lo);
    prices.push_back(hi);
    SortDistinct(prices);

    std::vector<PayoffPoint> curve;
    curve.reserve(prices.size());
    for (double x : prices) curve.push_back(PayoffPoint{x, ProfitAt(legs, x)});
    return curve;
}

}  // namespace vc::core::options
