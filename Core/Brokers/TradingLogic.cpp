#include "Core/Brokers/TradingLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vc::core::brokers {

namespace {

int DirectionOfPosition(std::int32_t positionQuantity) noexcept { return positionQuantity > 0 ? 1 : -1; }

double AbsQuantity(std::int32_t quantity) noexcept { return static_cast<double>(std::llabs(quantity)); }

}  // namespace

std::optional<double> TradingLogic::OrderOutcomePoints(const Order& order, double price,
                                                       const std::vector<Order>& orders,
                                                       std::int32_t positionQuantity, double averagePrice) {
    if (positionQuantity != 0) {
        if (!IsExitSide(order, positionQuantity)) return std::nullopt;
        if (order.Kind == OrderKind::Limit)
            return TargetOutcomePoints(order, price, orders, positionQuantity, averagePrice);
        return (price - averagePrice) * DirectionOfPosition(positionQuantity) *
               std::min(AbsQuantity(positionQuantity), static_cast<double>(order.Quantity));
    }
    if (order.Kind != OrderKind::Stop) return std::nullopt;
    const Order* entry = nullptr;
    for (const Order& candidate : orders) {
        if (candidate.OrderId == order.OrderId || candidate.Kind != OrderKind::Limit || candidate.Side == order.Side)
            continue;
        if (!entry || std::fabs(candidate.Price - price) < std::fabs(entry->Price - price)) entry = &candidate;
    }
    if (!entry) return std::nullopt;
    return (price - entry->Price) * DirectionOf(entry->Side) *
           static_cast<double>(std::min(entry->Quantity, order.Quantity));
}

double TradingLogic::TargetOutcomePoints(const Order& order, double price, const std::vector<Order>& orders,
                                         std::int32_t positionQuantity, double averagePrice) {
    const int direction = DirectionOfPosition(positionQuantity);
    struct Leg {
        double Price;
        std::int32_t Quantity;
    };
    std::vector<Leg> legs;
    for (const Order& other : orders)
        if (other.OrderId != order.OrderId && other.Kind == OrderKind::Limit && IsExitSide(other, positionQuantity))
            legs.push_back({other.Price, other.Quantity});
    legs.push_back({price, order.Quantity});
    std::stable_sort(legs.begin(), legs.end(), [&](const Leg& a, const Leg& b) {
        return (a.Price - averagePrice) * direction < (b.Price - averagePrice) * direction;
    });
    double remaining = AbsQuantity(positionQuantity);
    double sum = 0;
    for (const Leg& leg : legs) {
        const double used = std::min(remaining, static_cast<double>(leg.Quantity));
        sum += (leg.Price - averagePrice) * direction * used;
        if (leg.Price == price && leg.Quantity == order.Quantity) break;
        remaining -= used;
    }
    return sum;
}

std::optional<ExitRole> TradingLogic::ExitRoleOf(const Order& order, std::int32_t positionQuantity) {
    if (positionQuantity == 0) return order.IsProtective ? std::optional(ExitRole::Stop) : std::nullopt;
    if (!IsExitSide(order, positionQuantity)) return std::nullopt;
    return order.Kind == OrderKind::Stop ? ExitRole::Stop : ExitRole::Target;
}

std::vector<std::pair<Side, OrderKind>> TradingLogic::SuggestedOrdersFor(double price, double referencePrice) {
    if (price > referencePrice) return {{Side::Sell, OrderKind::Limit}, {Side::Buy, OrderKind::Stop}};
    if (price < referencePrice) return {{Side::Buy, OrderKind::Limit}, {Side::Sell, OrderKind::Stop}};
    return {};
}

std::vector<std::pair<Order, std::int32_t>> TradingLogic::ExitQuantityUpdates(std::int32_t previousQuantity,
                                                                             std::int32_t quantity,
                                                                             const std::vector<Order>& orders) {
    std::vector<std::pair<Order, std::int32_t>> updates;
    if (previousQuantity == 0 || quantity == 0 || (previousQuantity > 0) != (quantity > 0)) return updates;
    const std::int64_t before = std::llabs(previousQuantity);
    const std::int64_t after = std::llabs(quantity);
    for (const Order& order : orders) {
        if (order.External || order.IsProtective || !IsExitSide(order, quantity)) continue;
        if ((before < after && order.Quantity == before) || (after < before && order.Quantity > after))
            updates.emplace_back(order, static_cast<std::int32_t>(after));
    }
    return updates;
}

}  // namespace vc::core::brokers
