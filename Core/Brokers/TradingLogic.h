#pragma once
// Pure rules over working orders and a position, shared by the paper broker, the broker order
// routers, the chart's trading lines and the chart window. Quantities are contracts; a position is
// signed (positive long). Any thread.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Brokers/ExitRole.h"
#include "Core/Brokers/Order.h"

namespace vc::core::brokers {

class TradingLogic {
public:
    // What the account would realise, in points times contracts, if the order filled at `price`.
    // With a position: none for an entry-side order; an exit stop or market order realises against
    // the average for min(|position|, quantity); an exit limit is TargetOutcomePoints. Flat: only a
    // stop has one, against the nearest pending limit entry of the other side.
    static std::optional<double> OrderOutcomePoints(const Order& order, double price, const std::vector<Order>& orders,
                                                    std::int32_t positionQuantity, double averagePrice);

    // What the position holds in hand once every nearer exit limit and this target (at `price`)
    // have filled.
    static double TargetOutcomePoints(const Order& order, double price, const std::vector<Order>& orders,
                                      std::int32_t positionQuantity, double averagePrice);

    // Stop for an exit stop (or a protective order while flat), Target for an exit limit or market
    // order, none otherwise.
    static std::optional<ExitRole> ExitRoleOf(const Order& order, std::int32_t positionQuantity);

    // Above the reference: (Sell, Limit) then (Buy, Stop); below: (Buy, Limit) then (Sell, Stop);
    // equal: none.
    static std::vector<std::pair<Side, OrderKind>> SuggestedOrdersFor(double price, double referencePrice);

    // The exit orders (own, not protective, on the exit side) to resize after the position went
    // from previousQuantity to quantity on the same side: to the new size when the position grew
    // and the order matched the old size, or when it shrank below the order. None after a close
    // or a reversal.
    static std::vector<std::pair<Order, std::int32_t>> ExitQuantityUpdates(std::int32_t previousQuantity,
                                                                          std::int32_t quantity,
                                                                          const std::vector<Order>& orders);

    // The open result of one contract of the position, in points, valued where it would close: at
    // the bid when long, at the ask when short. None when flat or without a full quote.
    static std::optional<double> OpenPoints(std::int32_t positionQuantity, double averagePrice,
                                            std::optional<double> bid, std::optional<double> ask) noexcept {
        if (positionQuantity == 0 || !bid || !ask) return std::nullopt;
        return positionQuantity > 0 ? *bid - averagePrice : averagePrice - *ask;
    }

    // Whether the order is on the side that closes the position (sell when long, buy when short).
    static bool IsExitSide(const Order& order, std::int32_t positionQuantity) noexcept {
        return positionQuantity != 0 && (order.Side == Side::Sell) == (positionQuantity > 0);
    }
};

}  // namespace vc::core::brokers
