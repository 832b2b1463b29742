#pragma once
// Pure rules over working orders and a position, shared by the paper broker, the broker order
// routers, the chart's trading lines and the chart window. Quantities are contracts; a position is
// signed (positive long). Any thread.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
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

    // What the session's own exit orders become when the position goes from `previous` to
    // `current`: one broker-neutral rule for the paper broker and both broker routers.
    // - Flat: every exit of the former position is cancelled (the orders on its closing side) and
    //   every protective stop and known exit.
    // - Reversed: the former side's exits are cancelled as on a close.
    // - Otherwise one protective stop covers the whole position (the first listed; a second one is
    //   cancelled, as is one on the position's own side); the other exits follow the size: after
    //   the position grew, those that matched the old size take the new one; after it shrank, those
    //   larger than the new size shrink to it. The targets those sizes leave (limit and market
    //   exits no larger than the position) together close no more than it: the nearest to the
    //   market keep their size, the farther ones shrink or are cancelled.
    // `previous` is none when the session has not seen the position before (its first report, a
    // reconnect, a new session): its own exits are then brought to the position, known exits
    // larger than it shrinking to it and the known targets held within it together. `knownExits`
    // are the ids of orders the broker marks as exits whatever the position (an exit group);
    // protective stops always count as exits. Entries placed while flat are never exits. External
    // orders are never touched. `groups` names the broker's one-cancels-all group of an order
    // (id, group) whose fills reduce the group's other orders: the targets of one group count once
    // in the sum, at the largest of them. `turning` are the ids of orders that turn the position
    // (TurnsPosition when placed or first seen): entries, kept at the trader's size through every
    // fill, their own included.
    struct ExitChanges {
        std::vector<std::pair<Order, std::int32_t>> Resizes;  // the order and its new quantity
        std::vector<Order> Cancels;

        bool Empty() const noexcept { return Resizes.empty() && Cancels.empty(); }
        bool operator==(const ExitChanges&) const = default;
    };
    static ExitChanges ExitChangesFor(std::optional<std::int32_t> previous, std::int32_t current,
                                      const std::vector<Order>& orders,
                                      const std::vector<std::int32_t>& knownExits = {},
                                      const std::vector<std::pair<std::int32_t, std::string>>& groups = {},
                                      const std::vector<std::int32_t>& turning = {});

    // What a working protective stop becomes when another protective stop is asked for on the
    // position's exit side: the one that works is kept, sized by ExitChangesFor (the whole
    // position), whatever quantity the caller asked for.
    static std::int32_t KeptProtectiveQuantity(std::int32_t positionQuantity, const Order& stop);
    // The same while the position cannot be known: the stop goes on covering what it covered and
    // takes on `filled`, the contracts an entry of the program was seen to fill on the position's
    // side (the position's growth by ExitChangesFor), never a size read from the unknown position.
    static std::int32_t GrownProtectiveQuantity(const Order& stop, std::int32_t filled);

    // The open result of one contract of the position, in points, valued where it would close: at
    // the bid when long, at the ask when short. None when flat or without a full quote.
    static std::optional<double> OpenPoints(std::int32_t positionQuantity, double averagePrice,
                                            std::optional<double> bid, std::optional<double> ask) noexcept {
        if (positionQuantity == 0 || !bid || !ask) return std::nullopt;
        return positionQuantity > 0 ? *bid - averagePrice : averagePrice - *ask;
    }

    // Whether an order placed on (or first seen with) that position turns it: no protective stop,
    // on its closing side and larger than it.
    static bool TurnsPosition(const Order& order, std::int32_t positionQuantity) noexcept {
        return !order.IsProtective && IsExitSide(order, positionQuantity) &&
               static_cast<std::int64_t>(order.Quantity) > std::llabs(positionQuantity);
    }

    // Whether the order is on the side that closes the position (sell when long, buy when short).
    static bool IsExitSide(const Order& order, std::int32_t positionQuantity) noexcept {
        return positionQuantity != 0 && (order.Side == Side::Sell) == (positionQuantity > 0);
    }
};

}  // namespace vc::core::brokers
