#pragma once
// One working order as a trading session knows it. The session that owns an order may change its
// price, quantity, protective flag and strategy key while it works; everything it hands out
// (snapshots, results) is a copy.

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Brokers/OrderKind.h"
#include "Core/Brokers/Side.h"

namespace vc::core::brokers {

struct Order {
    std::int32_t OrderId = 0;  // unique within the session
    brokers::Side Side = brokers::Side::Buy;
    OrderKind Kind = OrderKind::Limit;
    double Price = 0;  // limit or trigger price, on the tick grid
    std::int32_t Quantity = 0;
    bool IsProtective = false;  // a protective stop of a bracket or a break-even
    bool External = false;      // placed by another client: cannot be cancelled or moved from here
    std::optional<std::string> StrategyKey;  // none for manual orders

    Order() = default;
    Order(std::int32_t orderId, brokers::Side side, OrderKind kind, double price, std::int32_t quantity,
          bool protective = false, bool external = false)
        : OrderId(orderId), Side(side), Kind(kind), Price(price), Quantity(quantity), IsProtective(protective),
          External(external) {}

    // "Buy market 3", "Sell stop 2 @ 5012.25 · externa" (the price in the shortest invariant form).
    std::string Description() const;

    bool operator==(const Order&) const = default;
};

}  // namespace vc::core::brokers
