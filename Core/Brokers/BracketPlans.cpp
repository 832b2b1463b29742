#include "Core/Brokers/BracketPlans.h"

#include <algorithm>
#include <iterator>

#include "Core/Brokers/BracketLegs.h"

namespace vc::core::brokers {

namespace {

// The plan agrees with the position when the position shows contracts on the entry's side.
bool Agrees(const Bracket& plan, std::int32_t position) noexcept {
    return plan.EntrySide == Side::Buy ? position > 0 : position < 0;
}

}  // namespace

void BracketPlans::Attach(std::int32_t orderId, PlanPtr bracket, double now) {
    if (orderId != BracketLegs::UnknownOrderId)
        plans_[orderId] = std::move(bracket);
    else
        unbound_.push_back({std::move(bracket), now});
}

void BracketPlans::Adopt(const std::vector<Order>& orders, double now) {
    std::erase_if(unbound_, [&](const Dated& d) { return now - d.Since > BracketLegs::UnboundPlanSeconds; });
    for (const Order& order : orders) {
        if (plans_.contains(order.OrderId) || knownOrderIds_.contains(order.OrderId)) continue;
        const auto match = std::find_if(unbound_.begin(), unbound_.end(),
                                        [&](const Dated& d) { return d.Plan->MatchesEntry(order); });
        if (match == unbound_.end()) continue;
        plans_[order.OrderId] = match->Plan;
        unbound_.erase(match);
    }
}

std::vector<BracketPlans::FilledPlan> BracketPlans::Observe(const std::vector<std::int32_t>& orderIds,
                                                            std::int32_t positionQuantity, double now) {
    const std::set<std::int32_t> current(orderIds.begin(), orderIds.end());
    std::vector<std::int32_t> vanished;
    std::set_difference(knownOrderIds_.begin(), knownOrderIds_.end(), current.begin(), current.end(),
                        std::back_inserter(vanished));
    position_ = positionQuantity;
    knownOrderIds_ = current;
    for (const std::int32_t id : vanished) {
        const auto plan = plans_.find(id);
        if (plan == plans_.end()) continue;
        waiting_[id] = {plan->second, now};
        plans_.erase(plan);
    }
    std::erase_if(waiting_, [&](const auto& entry) {
        return now - entry.second.Since > BracketLegs::WaitForPositionSeconds;
    });

    std::vector<FilledPlan> filled;
    if (position_ == 0) return filled;
    for (auto it = unbound_.begin(); it != unbound_.end();) {
        if (Agrees(*it->Plan, position_)) {
            filled.push_back({it->Plan, BracketLegs::UnknownOrderId});
            it = unbound_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (Agrees(*it->second.Plan, position_)) {
            filled.push_back({it->second.Plan, it->first});
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    return filled;
}

void BracketPlans::Discard(std::int32_t orderId) {
    plans_.erase(orderId);
    waiting_.erase(orderId);
}

void BracketPlans::MoveLeg(std::int32_t orderId, std::string_view leg, std::optional<double> price) {
    const auto plan = plans_.find(orderId);
    if (plan != plans_.end()) plan->second->SetPrice(leg, price);
}

}  // namespace vc::core::brokers
