#pragma once
// The crosshair of a frame: where it is, the price row and the candle column under it.

#include <cstdint>
#include <optional>

namespace vc::core::rendering {

struct CrosshairInfo {
    double X = 0;
    double Y = 0;
    std::int32_t PriceTicks = 0;
    double Price = 0;
    std::optional<int> CandleIndex;  // absent between columns and outside the visible candles
    bool OrderMode = false;          // set by the chart control while orders are placed from the chart

    bool operator==(const CrosshairInfo&) const = default;
};

}  // namespace vc::core::rendering
