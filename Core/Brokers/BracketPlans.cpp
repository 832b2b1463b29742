/*
 * Follows each bracket plan from the placing of its entry until its fill can be acted on. Attach
 * files a plan under its order id or, without one, in the unbound list, from which Adopt moves it
 * once a matching order works. Observe compares each snapshot with the last, moves plans whose
 * entry is gone into waiting, and returns those whose fill is shown. Adopt checks against the
 * orders stored by the previous Observe, so it has to run before Observe sees the same snapshot;
 * otherwise new orders would look old and stay without their plan.
 */
#include "Core/Brokers/BracketPlans.h"

#include <algorithm>
#include <utility>

#include "Core/Brokers/BracketLegs.h"

namespace vc::core::brokers {

namespace {

// The plan agrees with the position when the position shows contracts on the entry's side.
bool Agrees(const Bracket& plan, std::int32_t position) noexcept {
    return plan.EntrySide == Side::Buy ? position > 0 : position < 0;
}

// The position moved towards the entry's side.
bool GrewTowards(const Bracket& plan, std::int32_t before, std::int32_t after) noexcept {
    return plan.EntrySide == Side::Buy ? after > before : after < before;
}

}  // namespace

void BracketPlans::Attach(std::int32_t orderId, PlanPtr bracket, double now) {
    // A second plan for the same order id replaces the first, while unbound plans pile up in
    // attach order.
    if (orderId != BracketLegs::UnknownOrderId)
        plans_[orderId] = std::move(bracket);
    else
        unbound_.push_back({std::move(bracket), now});
}

void BracketPlans::Adopt(const std::vector<Order>& orders, double now) {
    std::erase_if(unbound_, [&](const Dated& d) { return now - d.Since > BracketLegs::UnboundPlanSeconds; });
    for (const Order& order : orders) {
        // Skipping orders seen at the last observation keeps an older order with the same terms
        // from taking a plan meant for a newer one.
        if (plans_.contains(order.OrderId) || known_.contains(order.OrderId)) continue;
        const auto match = std::find_if(unbound_.begin(), unbound_.end(),
                                        [&](const Dated& d) { return d.Plan->MatchesEntry(order); });
        if (match == unbound_.end()) continue;
        plans_[order.OrderId] = match->Plan;
        // Removed at once so that one plan cannot bind to two matching orders in the same pass.
        unbound_.erase(match);
    }
}

void BracketPlans::NoteFill(std::int32_t orderId, double now, std::int32_t quantity) {
    // Quantities add up, so executions of 2 and 1 read as 3. The record is made even when no plan
    // has this id, which lets an execution heard before Attach still count. A plan already waiting
    // is updated directly, because Observe copies the quantity from here only when it moves a plan
    // into waiting.
    Heard& heard = fills_[orderId];
    heard.At = now;
    heard.Quantity += quantity;
    if (const auto waiting = waiting_.find(orderId); waiting != waiting_.end()) {
        waiting->second.Filled = true;
        waiting->second.Heard += quantity;
    }
}

std::vector<BracketPlans::FilledPlan> BracketPlans::Observe(const std::vector<Order>& orders,
                                                            std::int32_t positionQuantity, double now,
                                                            bool positionKnown) {
    const std::map<std::int32_t, Side> current = [&] {
        std::map<std::int32_t, Side> sides;
        for (const Order& order : orders) sides.emplace(order.OrderId, order.Side);
        return sides;
    }();
    const std::int32_t before = position_;
    const std::map<std::int32_t, Side> previous = std::exchange(known_, current);
    position_ = positionQuantity;
    // A record outlives the 15 s while its order still has a plan, since a partly filled entry may
    // go on working for longer.
    std::erase_if(fills_, [&](const auto& f) {
        return now - f.second.At > BracketLegs::UnboundPlanSeconds && !plans_.contains(f.first);
    });

    // The position's growth shows an entry's fill only when no other order of its side, working
    // before or now, could have made it.
    const auto grewBy = [&](std::int32_t id, const Bracket& plan) {
        if (!GrewTowards(plan, before, positionQuantity)) return false;
        // With buy entry 7 and another buy order 9 working, a rise from 0 to 1 says nothing
        // certain about 7, so only an execution can mark it as filled.
        for (const std::map<std::int32_t, Side>* orders : {&previous, &current})
            for (const auto& [other, side] : *orders)
                if (other != id && side == plan.EntrySide) return false;
        return true;
    };
    // Plans already waiting are tested again, because the position may move in a later snapshot
    // than the one that dropped the order.
    for (auto& [id, waiting] : waiting_)
        if (!waiting.Filled && grewBy(id, *waiting.Plan)) waiting.Filled = true;
    // A planned entry that left the working orders, or that filled before any snapshot listed it.
    for (auto it = plans_.begin(); it != plans_.end();) {
        const bool left = previous.contains(it->first) && !current.contains(it->first);
        const auto heard = fills_.find(it->first);
        const bool filled = heard != fills_.end();
        // An entry still listed stays planned even when partly filled. One neither listed before
        // nor heard of stays too, as it may simply not have appeared yet.
        if (!left && !(filled && !current.contains(it->first))) {
            ++it;
            continue;
        }
        waiting_[it->first] = {it->second, now, filled || (left && grewBy(it->first, *it->second)),
                               filled ? heard->second.Quantity : 0};
        fills_.erase(it->first);
        it = plans_.erase(it);
    }
    // This runs before the loops that yield plans, so a plan is dropped after 10 s of waiting even
    // if its entry was marked as filled.
    std::erase_if(waiting_, [&](const auto& entry) {
        return now - entry.second.Since > BracketLegs::WaitForPositionSeconds;
    });

    std::vector<FilledPlan> filled;
    for (auto it = waiting_.begin(); it != waiting_.end() && !positionKnown;) {
        // The entry's own execution is known when the position is not.
        if (it->second.Filled && it->second.Heard > 0) {
            filled.push_back({it->second.Plan, it->first, it->second.Heard});
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    // Otherwise the position shows the fill: not while it cannot be known.
    if (position_ == 0 || !positionKnown) return filled;
    // An unbound plan has no order id to match with executions, so the position's side is the only
    // evidence used for it.
    for (auto it = unbound_.begin(); it != unbound_.end();) {
        if (Agrees(*it->Plan, position_)) {
            filled.push_back({it->Plan, BracketLegs::UnknownOrderId});
            it = unbound_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->second.Filled && Agrees(*it->second.Plan, position_)) {
            filled.push_back({it->second.Plan, it->first, it->second.Heard});
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    return filled;
}

void BracketPlans::Discard(std::int32_t orderId) {
    // All three maps are cleared so that neither a waiting plan nor a remembered execution can
    // bring the entry back; unbound plans have no id and are untouched.
    plans_.erase(orderId);
    waiting_.erase(orderId);
    fills_.erase(orderId);
}

void BracketPlans::MoveLeg(std::int32_t orderId, std::string_view leg, std::optional<double> price) {
    // Only plans still filed under a working entry are found; once a plan is waiting, its prices
    // no longer change through here.
    const auto plan = plans_.find(orderId);
    if (plan != plans_.end()) plan->second->SetPrice(leg, price);
}

}  // namespace vc::core::brokers
