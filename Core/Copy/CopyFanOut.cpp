/*
 * Plans an order for a whole group without sending it, and finds the slave order that matches a
 * master's. A plan is all or nothing: one refused member discards the orders gathered so far.
 */
#include "Core/Copy/CopyFanOut.h"

namespace vc::core::copy {

FanOutPlan CopyFanOut::PlanPlace(const CopyGroup& group, std::int32_t quantity, std::int32_t maxQuantity,
                                 const IsReady& isReady) {
    const std::vector<CopyLink> members = group.Members();
    // Readiness is checked for all members before any quantity, so an account that is not ready is
    // reported ahead of an excess.
    for (const CopyLink& member : members)
        if (!isReady(member.Account)) return Refuse(member.Account + " no está lista; no se envía nada");
    FanOutPlan plan;
    for (const CopyLink& member : members) {
        // The product is taken in 64 bits, since 2,000,000,000 × 2 would overflow 32. With a
        // maximum of 10, 3 × 4 = 12 is refused.
        const std::int64_t total = static_cast<std::int64_t>(quantity) * member.Multiplier;
        if (total > maxQuantity)
            return Refuse(std::to_string(quantity) + " × " + std::to_string(member.Multiplier) + " contratos en " +
                          member.Account + " supera el máximo de " + std::to_string(maxQuantity) +
                          " por orden; no se envía nada");
        plan.Orders.emplace_back(member.Account, static_cast<std::int32_t>(total));
    }
    return plan;
}

std::optional<brokers::Order> CopyFanOut::FindTwin(const brokers::Order& masterOrder,
                                                   const std::vector<brokers::Order>& slaveOrders) {
    for (const brokers::Order& order : slaveOrders)
        if (!order.External && order.Side == masterOrder.Side && order.Kind == masterOrder.Kind &&
            order.Price == masterOrder.Price)
            return order;
    return std::nullopt;
}

}  // namespace vc::core::copy
