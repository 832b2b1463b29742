#pragma once

#include <string_view>

namespace vc::core::brokers {

// The side of an order or a fill.
enum class Side {
    Buy = 0,
    Sell = 1,
};

// "Buy" or "Sell": the display text of order descriptions and status messages.
constexpr std::string_view SideName(Side side) noexcept { return side == Side::Buy ? "Buy" : "Sell"; }

constexpr Side OppositeOf(Side side) noexcept { return side == Side::Buy ? Side::Sell : Side::Buy; }

// +1 for a buy, -1 for a sell.
constexpr int DirectionOf(Side side) noexcept { return side == Side::Buy ? 1 : -1; }

}  // namespace vc::core::brokers
