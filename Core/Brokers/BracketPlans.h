#pragma once
// The trading panel's bookkeeping of bracket plans: binds each plan to its entry order and notices,
// from the session's snapshots, when the entry has filled (it left the working orders and the
// position shows contracts on its side). Times are seconds of a monotonic clock that the caller
// reads and passes in. Not synchronised: UI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
    };

    // The plans of known, working entries by entry order id.
    const PlanMap& Plans() const noexcept { return plans_; }

    // Binds a plan to its entry; with order id 0 the plan waits (at most 15 s) for Adopt.
    void Attach(std::int32_t orderId, PlanPtr bracket, double now);

    // Drops unbound plans older than 15 s, then binds each new working order (not planned and not
    // working at the last observation) to the first unbound plan that matches it.
    void Adopt(const std::vector<Order>& orders, double now);

    // The plans whose entry has just filled: never-bound plans first (in attach order), then
    // waiting plans by entry id. An entry that left the working orders waits up to 10 s for the
    // position to show it.
    std::vector<FilledPlan> Observe(const std::vector<std::int32_t>& orderIds, std::int32_t positionQuantity,
                                    double now);

    // Forgets the plan of a cancelled entry.
    void Discard(std::int32_t orderId);

    // Sets a leg's price on the plan of that entry, when there is one.
    void MoveLeg(std::int32_t orderId, std::string_view leg, std::optional<double> price);

private:
    struct Dated {
        PlanPtr Plan;
        double Since = 0;
    };

    PlanMap plans_;
    std::set<std::int32_t> knownOrderIds_;
    std::int32_t position_ = 0;
    std::map<std::int32_t, Dated> waiting_;
    std::vector<Dated> unbound_;
};

}  // namespace vc::core::brokers
