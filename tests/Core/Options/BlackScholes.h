#pragma once
// Black–Scholes with zero rate and zero dividend yield: the reference the greeks tests revalue
// against. T in years, sigma a fraction; vega per unit of volatility, theta per year.

#include <cmath>

namespace vc::test {

struct BlackScholes {
    double S, K, Sigma, T;

    double D1() const { return (std::log(S / K) + 0.5 * Sigma * Sigma * T) / (Sigma * std::sqrt(T)); }
    double D2() const { return D1() - Sigma * std::sqrt(T); }
    static double Cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
    static double Pdf(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI); }

    double Price(bool call) const {
        return call ? S * Cdf(D1()) - K * Cdf(D2()) : K * Cdf(-D2()) - S * Cdf(-D1());
    }
    double Delta(bool call) const { return call ? Cdf(D1()) : Cdf(D1()) - 1; }
    double Gamma() const { return Pdf(D1()) / (S * Sigma * std::sqrt(T)); }
    double Vega() const { return S * Pdf(D1()) * std::sqrt(T); }
    double Theta() const { return -S * Pdf(D1()) * Sigma / (2 * std::sqrt(T)); }
};

}  // namespace vc::test
