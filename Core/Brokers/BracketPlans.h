#pragma once
// The trading panel's bookkeeping of bracket plans: binds each plan to its entry order and notices,
// from the session's snapshots and executions, when the entry has filled: it left the working
// orders, an execution of it was heard or the position grew by it, and the position shows contracts
// on its side. An entry that left without filling (cancelled, refused) never yields its plan. Times
// are seconds of a monotonic clock that the caller reads and passes in. Not synchronised: UI thread
// only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Brokers/Bracket.h"
#include "Core/Brokers/Order.h"

namespace vc::core::brokers {

class BracketPlans {
public:
    using PlanPtr = std::shared_ptr<Bracket>;
    using PlanMap = std::map<std::int32_t, PlanPtr>;

    // A plan whose entry has filled; entry id 0 for a plan that was never bound to an order.
    struct FilledPlan {
        PlanPtr Plan;
        std::int32_t EntryOrderId = 0;
        std::int32_t FilledHeard = 0;  // the contracts its executions told
    };

    // The plans of known, working entries by entry order id.
    const PlanMap& Plans() const noexcept { return plans_; }

    // Binds a plan to its entry; with order id 0 the plan waits (at most 15 s) for Adopt.
    void Attach(std::int32_t orderId, PlanPtr bracket, double now);

    // Drops unbound plans older than 15 s, then binds each new working order (not planned and not
    // working at the last observation) to the first unbound plan that matches it.
    void Adopt(const std::vector<Order>& orders, double now);

    // The plans whose entry has just filled: never-bound plans first (in attach order), then
    // waiting plans by entry id. An entry that left the working orders waits up to 10 s for an
    // execution of it, or for the position to grow on its side while no other order of that side
    // works (growth another working order may explain is left to the executions), and for the
    // position to show its side. While the position cannot be known (`positionKnown` false), only
    // entries with executions heard yield, whatever the position shows.
    std::vector<FilledPlan> Observe(const std::vector<Order>& orders, std::int32_t positionQuantity, double now,
                                    bool positionKnown = true);

    // An execution of `quantity` of that order was heard: a planned entry counts as filled once it
    // leaves the working orders (at once, if it never showed among them). Kept 15 s for a plan
    // attached after.
    void NoteFill(std::int32_t orderId, double now, std::int32_t quantity = 0);

    // Forgets the plan of a cancelled entry.
    void Discard(std::int32_t orderId);

    // Sets a leg's price on the plan of that entry, when there is one.
    void MoveLeg(std::int32_t orderId, std::string_view leg, std::optional<double> price);

private:
    struct Dated {
        PlanPtr Plan;
        double Since = 0;
        bool Filled = false;  // waiting: an execution of the entry, or the position's growth, shows its fill
        std::int32_t Heard = 0;  // contracts its executions told
    };
    struct Heard {
        double At = 0;
        std::int32_t Quantity = 0;
    };

    PlanMap plans_;
    std::map<std::int32_t, Side> known_;    // the orders working at the last observation, by id
    std::map<std::int32_t, Heard> fills_;  // order ids with an execution heard: when, and how much
    std::int32_t position_ = 0;
    std::map<std::int32_t, Dated> waiting_;
    std::vector<Dated> unbound_;
};

}  // namespace vc::core::brokers
