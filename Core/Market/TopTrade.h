#pragma once

#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::core::market {

// One of the largest trades of a candle. Laid out size first so that it packs into 16 bytes;
// construction and equality follow the order price, size, side.
struct TopTrade {
    double Size = 0;
    std::int32_t PriceTicks = 0;  // price in whole ticks
    bool IsBuy = false;           // aggressor side

    constexpr TopTrade() noexcept = default;
    constexpr TopTrade(std::int32_t priceTicks, double size, bool isBuy) noexcept
        : Size(size), PriceTicks(priceTicks), IsBuy(isBuy) {}

    bool operator==(const TopTrade& o) const noexcept {
        return PriceTicks == o.PriceTicks && common::SameDouble(Size, o.Size) && IsBuy == o.IsBuy;
    }
};

}  // namespace vc::core::market
