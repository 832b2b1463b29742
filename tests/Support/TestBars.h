#pragma once
// Plain price bars for the geometry tests.

#include <vector>

#include "Core/Market/IPriceBar.h"

namespace vc::test {

struct TestBar final : core::market::IPriceBar {
    TestBar(double openTime, double high, double low, double close) : time(openTime), high(high), low(low), close(close) {}
    double OpenTime() const noexcept override { return time; }
    double High() const noexcept override { return high; }
    double Low() const noexcept override { return low; }
    double Close() const noexcept override { return close; }
    double time, high, low, close;
};

// count bars every barSeconds from start, each one tick high around `price`.
inline std::vector<TestBar> FlatBars(int count, double price = 100, double start = 0, double barSeconds = 300) {
    std::vector<TestBar> bars;
    for (int i = 0; i < count; ++i) bars.emplace_back(start + i * barSeconds, price, price, price);
    return bars;
}

}  // namespace vc::test
