#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "Core/Brokers/OrderKind.h"
#include "Core/Brokers/Side.h"

namespace vc::core::brokers {

// Which orders make sense at a price above or below the market, for the chart's menu and its
// place-order gesture.
class OrderSuggestions {
public:
    // Above the reference: (Sell, Limit), (Buy, Stop); below: (Buy, Limit), (Sell, Stop); equal: none.
    static std::vector<std::pair<Side, OrderKind>> For(double price, double referencePrice);
    // The side of the first suggestion of that kind; none when there is none.
    static std::optional<Side> SideFor(OrderKind kind, double price, double referencePrice);
};

}  // namespace vc::core::brokers
