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

TradingLogic::ExitChanges TradingLogic::ExitChangesFor(std::optional<std::int32_t> previous, std::int32_t current,
                                                       const std::vector<Order>& orders,
                                                       const std::vector<std::int32_t>& knownExits) {
    ExitChanges changes;
    const auto known = [&](const Order& order) {
        return order.IsProtective || std::find(knownExits.begin(), knownExits.end(), order.OrderId) != knownExits.end();
    };
    const bool hadPosition = previous && *previous != 0;
    const bool reversed = hadPosition && current != 0 && (*previous > 0) != (current > 0);
    const std::int32_t size = static_cast<std::int32_t>(std::llabs(current));
    bool protectedOnce = false;
    for (const Order& order : orders) {
        if (order.External) continue;
        const bool formerExit = hadPosition && IsExitSide(order, *previous);
        if (current == 0) {
            if (formerExit || known(order)) changes.Cancels.push_back(order);
            continue;
        }
        if (reversed && formerExit) {
            changes.Cancels.push_back(order);
            continue;
        }
        if (!IsExitSide(order, current)) {
            // An exit of a former position now on the side that adds to this one.
            if (known(order)) changes.Cancels.push_back(order);
            continue;
        }
        if (order.IsProtective) {
            if (protectedOnce)
                changes.Cancels.push_back(order);
            else if (order.Quantity != size)
                changes.Resizes.emplace_back(order, size);
            protectedOnce = true;
            continue;
        }
        if (hadPosition && !reversed) {
            const std::int64_t before = std::llabs(*previous);
            if ((before < size && order.Quantity == before) || (size < before && order.Quantity > size))
                changes.Resizes.emplace_back(order, size);
        } else if (!previous && known(order) && order.Quantity > size) {
            changes.Resizes.emplace_back(order, size);
        }
    }
    return changes;
}

std::int32_t TradingLogic::KeptProtectiveQuantity(std::int32_t positionQuantity, const Order& stop) {
    Order kept = stop;
    kept.IsProtective = true;
    const ExitChanges changes = ExitChangesFor(positionQuantity, positionQuantity, {kept});
    return changes.Resizes.empty() ? stop.Quantity : changes.Resizes.front().second;
}

}  // namespace vc::core::brokers
