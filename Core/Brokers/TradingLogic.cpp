/*
 * Holds the rules that link orders to a position: what an order would earn or lose at a price,
 * whether it acts as stop or target, and how exits must change when the position does.
 * ExitChangesFor is the core: it settles a quantity for every order, shares the position among the
 * targets, then reports the differences as cancels and resizes. The two protective-quantity
 * functions run it on a single stop, so they follow the same sizing rule.
 */
#include "Core/Brokers/TradingLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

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
    // While flat, a stop is measured against the nearest limit on the other side, taken as its
    // entry. On equal distance the first in `orders` wins.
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
    // A target's result includes the targets that fill before it. Long 3 at 100 with 1 at 102 and
    // 2 at 105, the farther one gives 2 * 1 + 5 * 2 = 12 points.
    const int direction = DirectionOfPosition(positionQuantity);
    struct Leg {
        double Price;
        std::int32_t Quantity;
    };
    std::vector<Leg> legs;
    for (const Order& other : orders)
        if (other.OrderId != order.OrderId && other.Kind == OrderKind::Limit && IsExitSide(other, positionQuantity))
            legs.push_back({other.Price, other.Quantity});
    // Uses the price passed in, which may be a dragged one, instead of the order's stored price.
    // Added last, it stays behind others at the same price in the stable sort.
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
    // With no position there is no exit side to test, so the protective mark alone decides.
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
                                                       const std::vector<std::int32_t>& knownExits,
                                                       const std::vector<std::pair<std::int32_t, std::string>>& groups,
                                                       const std::vector<std::int32_t>& turning) {
    const auto known = [&](const Order& order) {
        return order.IsProtective || std::find(knownExits.begin(), knownExits.end(), order.OrderId) != knownExits.end();
    };
    const bool hadPosition = previous && *previous != 0;
    const bool reversed = hadPosition && current != 0 && (*previous > 0) != (current > 0);
    const std::int32_t size = static_cast<std::int32_t>(std::llabs(current));
    // Each order's fate, by its place in `orders`: its new quantity (its own when kept), or 0 when
    // it goes.
    std::vector<std::int32_t> fate(orders.size());
    // The targets (limit and market exits) whose sizes are held together within the position.
    std::vector<std::size_t> targets;
    bool protectedOnce = false;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const Order& order = orders[i];
        std::int32_t& quantity = fate[i] = order.Quantity;
        if (order.External) continue;
        if (!order.IsProtective && std::find(turning.begin(), turning.end(), order.OrderId) != turning.end()) continue;
        const bool formerExit = hadPosition && IsExitSide(order, *previous);
        if (current == 0) {
            if (formerExit || known(order)) quantity = 0;
            continue;
        }
        // After a reversal the former exits would add to the new position: going from long 2 to
        // short 1, a sell limit goes, known or not.
        if (reversed && formerExit) {
            quantity = 0;
            continue;
        }
        if (!IsExitSide(order, current)) {
            // An exit of a former position now on the side that adds to this one.
            if (known(order)) quantity = 0;
            continue;
        }
        if (order.IsProtective) {
            // The first protective order takes the whole position size and later ones are
            // cancelled, so that together they do not close it twice.
            quantity = protectedOnce ? 0 : size;
            protectedOnce = true;
            continue;
        }
        bool sized = false;
        if (hadPosition && !reversed) {
            const std::int64_t before = std::llabs(*previous);
            // An exit that covered the whole position grows with it, and one that is now too large
            // shrinks. From 2 to 3, an exit of 2 becomes 3 and one of 1 stays; from 3 to 1, an
            // exit of 2 becomes 1.
            if ((before < size && order.Quantity == before) || (size < before && order.Quantity > size)) quantity = size;
            sized = true;
        } else if (!previous && known(order)) {
            // Reached when `previous` is empty, not when it is 0. With no earlier size to compare,
            // known exits are cut to fit and never grown.
            quantity = std::min(quantity, size);
            sized = true;
        }
        // A larger one left alone (the position grew past an exit of another size) is no target of it.
        if (sized && order.Kind != OrderKind::Stop && quantity <= size) targets.push_back(i);
    }
    // The targets together close no more than the position: the nearest to the market keep their
    // size, the farther ones shrink or go.
    std::stable_sort(targets.begin(), targets.end(), [&](std::size_t a, std::size_t b) {
        const Order& x = orders[a];
        const Order& y = orders[b];
        // Market exits come first, as they do not wait for a price. For sells the lowest price is
        // nearest, for buys the highest.
        if ((x.Kind == OrderKind::Market) != (y.Kind == OrderKind::Market)) return x.Kind == OrderKind::Market;
        return x.Side == Side::Sell ? x.Price < y.Price : x.Price > y.Price;
    });
    // A group's fills reduce its other orders: together its targets close what the largest does.
    std::vector<std::pair<const std::string*, std::int32_t>> claimed;  // a group, what its targets close
    std::int32_t room = size;
    for (const std::size_t i : targets) {
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const auto& g) { return g.first == orders[i].OrderId && !g.second.empty(); });
        if (group == groups.end()) {
            // With a position of 3, targets of 2 and 2 become 2 and 1; a further one gets 0 and is
            // cancelled.
            fate[i] = std::min(fate[i], room);
            room -= fate[i];
            continue;
        }
        auto held = std::find_if(claimed.begin(), claimed.end(), [&](const auto& c) { return *c.first == group->second; });
        if (held == claimed.end()) held = claimed.insert(claimed.end(), {&group->second, 0});
        // A group takes room just for what exceeds its largest target so far. With a position of
        // 3, grouped targets of 2 and 3 both stay: the first takes 2, the second 1 more.
        fate[i] = std::min(fate[i], room + held->second);
        if (fate[i] > held->second) {
            room -= fate[i] - held->second;
            held->second = fate[i];
        }
    }
    ExitChanges changes;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        if (fate[i] == orders[i].Quantity) continue;
        if (fate[i] == 0)
            changes.Cancels.push_back(orders[i]);
        else
            changes.Resizes.emplace_back(orders[i], fate[i]);
    }
    return changes;
}

std::int32_t TradingLogic::KeptProtectiveQuantity(std::int32_t positionQuantity, const Order& stop) {
    Order kept = stop;
    kept.IsProtective = true;
    // The position is the same before and after, so the rule just sizes a copy marked protective.
    // A cancel leaves Resizes empty, and the stop's own quantity is returned, as when nothing
    // changes.
    const ExitChanges changes = ExitChangesFor(positionQuantity, positionQuantity, {kept});
    return changes.Resizes.empty() ? stop.Quantity : changes.Resizes.front().second;
}

std::int32_t TradingLogic::GrownProtectiveQuantity(const Order& stop, std::int32_t filled) {
    if (filled <= 0) return stop.Quantity;
    Order kept = stop;
    kept.IsProtective = true;
    // A sell stop covers a long position.
    const std::int32_t direction = stop.Side == Side::Sell ? 1 : -1;
    // Plays the fill as growth of a position the stop fully covers: a sell stop of 2 with 1 filled
    // goes from long 2 to long 3 and becomes 3.
    const ExitChanges changes =
        ExitChangesFor(direction * stop.Quantity, direction * (stop.Quantity + filled), {kept});
    return changes.Resizes.empty() ? stop.Quantity : changes.Resizes.front().second;
}

}  // namespace vc::core::brokers
