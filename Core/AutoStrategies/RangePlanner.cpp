/*
 * Runs two scanners over the same closed candles, filters both results by age and last price, and
 * merges them into one list. Range plans are added without being compared with each other. Pattern
 * plans go through AppendApart, which compares them with everything kept so far, earlier pattern
 * plans included, so the order of the two loops decides which of two close entries survives.
 */
#include "Core/AutoStrategies/RangePlanner.h"

#include <algorithm>
#include <cmath>

#include "Core/RangeStrategy/PatternScanner.h"
#include "Core/RangeStrategy/RangeScanner.h"

namespace vc::core::autostrategies {

using brokers::Side;
using rangestrategy::EntryPlan;

namespace {

// Issued on one of the last two candles and not reached by the market yet.
template <class P>
bool IsDue(const P& plan, std::int64_t last, std::optional<double> lastPrice) {
    // With 10 candles last is 9: plans issued at 8 or 9 pass, one issued at 7 is dropped.
    if (last - plan.IssuedIndex > RangePlanner::MaxSignalAgeCandles) return false;
    // A price equal to the entry already counts as reached.
    if (lastPrice && (plan.Side == Side::Buy ? *lastPrice <= plan.Entry : *lastPrice >= plan.Entry)) return false;
    return true;
}

}  // namespace

std::vector<EntryPlan> RangePlanner::Plan(Candles closed, const rangestrategy::RangeStrategySettings& ranges,
                                          double tickSize, std::optional<double> lastPrice) {
    std::vector<EntryPlan> plans;
    // Written as !(tickSize > 0) so that NaN is refused too.
    if (closed.size() < 3 || !(tickSize > 0)) return plans;
    const auto last = static_cast<std::int64_t>(closed.size()) - 1;

    for (const auto& plan : rangestrategy::RangeScanner::Scan(closed, ranges, tickSize).Plans)
        if (IsDue(plan, last, lastPrice)) plans.push_back(plan.ToEntryPlan(closed));

    for (const auto& plan : rangestrategy::PatternScanner::Scan(closed, ranges, tickSize).Plans)
        if (IsDue(plan, last, lastPrice)) AppendApart(plans, plan.ToEntryPlan(closed), tickSize);
    return plans;
}

void RangePlanner::AppendApart(std::vector<EntryPlan>& plans, EntryPlan entry, double tickSize) {
    const bool duplicate = std::any_of(plans.begin(), plans.end(), [&](const EntryPlan& kept) {
        // With a tick of 0.25, buys at 100.00 and 100.25 both stay, since a full tick apart is not
        // less than a tick.
        return kept.Side == entry.Side && std::fabs(kept.Entry - entry.Entry) < tickSize;
    });
    if (!duplicate) plans.push_back(std::move(entry));
}

}  // namespace vc::core::autostrategies
