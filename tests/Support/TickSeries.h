#pragma once
// A fixed, endless series of trades for the store tests and benchmarks: tick i of a series is the
// same in every run and every process. Times advance by `spacing` seconds, the price walks by
// quarter points, sizes cycle, and every fourth trade has no bid or ask.

#include <cstdint>

#include "Core/Market/Tick.h"

namespace vc::test {

inline core::market::Tick SeriesTick(std::int64_t i, double start = 1'700'000'000, double spacing = 0.01) {
    // A cheap deterministic walk: the price swings inside ±20 points of 5000.
    const std::uint64_t h = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull;
    const double price = 5000 + 0.25 * static_cast<double>(static_cast<std::int64_t>((h >> 40) % 161) - 80);
    core::market::Tick tick{start + static_cast<double>(i) * spacing, price, static_cast<double>(1 + i % 7)};
    if (i % 4 != 3) {
        tick.Bid = price - 0.25 * static_cast<double>(i % 2);
        tick.Ask = tick.Bid.value() + 0.25;
    }
    return tick;
}

}  // namespace vc::test
