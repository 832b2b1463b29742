#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vc::storage {

// A cached footprint candle as its payload stores it: prices, trade count and size sum, then
// [price in ticks, buy volume, sell volume] per level and [price in ticks, size, 1 buy / 0 sell]
// per top trade, both in the candle's order. Open time and tick size are columns of the row.
struct CandleDto {
    using Triple = std::array<double, 3>;

    double O = 0;
    double H = 0;
    double L = 0;
    double C = 0;
    std::int32_t N = 0;
    double S = 0;
    std::optional<std::vector<Triple>> Levels;
    std::optional<std::vector<Triple>> Top;

    bool operator==(const CandleDto&) const = default;
};

}  // namespace vc::storage
