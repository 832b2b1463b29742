/*
 * Pairs a ratio with its price; equality compares both doubles exactly.
 */
#pragma once

namespace vc::core::drawings {

struct FibonacciLevel {
    double Ratio = 0;
    double Price = 0;

    bool operator==(const FibonacciLevel&) const = default;
};

}  // namespace vc::core::drawings
