/*
 * Selects recent strong order blocks and prices an entry for each. Plan takes the blocks from
 * Signals, which filters by touch and age, and passes them to Build, which filters by risk and
 * last price. Build checks the tick size again because it can also be called on its own.
 */
#include "Core/AutoStrategies/StrongObPlanner.h"

#include <algorithm>

#include "Core/Indicators/Structure/StrongObIndicator.h"
#include "Core/RangeStrategy/RangeScanner.h"

namespace vc::core::autostrategies {

using brokers::Side;
using rangestrategy::EntryPlan;
using rangestrategy::RangeScanner;

std::vector<OrderBlockSignal> StrongObPlanner::Signals(Candles closed, const indicators::StrongObSettings& ob) {
    using indicators::StrongObIndicator;
    std::vector<OrderBlockSignal> signals;
    if (closed.size() < 3) return signals;
    const auto last = static_cast<std::int64_t>(closed.size()) - 1;
    // With one candle per open time only the blocks young enough to be due need detecting.
    const bool ascending = StrongObIndicator::StrictlyAscending(closed);
    // A block at index i is confirmed at i + 2, so it is due only when i >= last - 3. With 10
    // candles last is 9 and detection starts at 6: block 6 is confirmed at 8, block 7 at 9. The
    // lower bound of 0 matters for 3 candles, where the result would be -1 and is later cast to an
    // unsigned type.
    const std::int64_t firstDue = ascending ? std::max<std::int64_t>(0, last - MaxSignalAgeCandles - 2) : 0;
    for (const indicators::SwingOrderBlock& block :
         StrongObIndicator::StrongBlocks(closed, ob, static_cast<std::size_t>(firstDue))) {
        if (block.TouchTime) continue;
        const std::int64_t index = StrongObIndicator::IndexOfOpenTime(closed, block.StartTime, ascending);
        // A block whose candle is not found has no confirmed index, so its age cannot be judged.
        if (index < 0) continue;
        const auto confirmed = static_cast<std::int32_t>(index + 2);
        // Still needed when the open times are not strictly ascending, since detection then starts
        // at 0 and old blocks come through.
        if (last - confirmed > MaxSignalAgeCandles) continue;
        signals.push_back({block, confirmed});
    }
    return signals;
}

std::vector<EntryPlan> StrongObPlanner::Plan(Candles closed, const indicators::StrongObSettings& ob,
                                             const AutoStrategySettings& settings, double tickSize,
                                             std::optional<double> lastPrice) {
    std::vector<EntryPlan> plans;
    if (!(tickSize > 0)) return plans;
    for (const OrderBlockSignal& signal : Signals(closed, ob))
        if (auto plan = Build(signal.Block, signal.ConfirmedIndex, settings, tickSize, lastPrice))
            plans.push_back(std::move(*plan));
    return plans;
}

std::optional<EntryPlan> StrongObPlanner::Build(const indicators::SwingOrderBlock& block, std::int32_t confirmedIndex,
                                                const AutoStrategySettings& settings, double tickSize,
                                                std::optional<double> lastPrice) {
    if (!(tickSize > 0)) return std::nullopt;
    const double t = tickSize;
    const Side side = block.IsBullish ? Side::Buy : Side::Sell;
    // With a tick of 0.5, a bullish block from 98 to 100 gives entry 100.5, stop 99 and risk 1.5;
    // at a RiskReward of 2 the target is 103.5. The bearish case mirrors it: entry 97.5, stop 99,
    // target 94.5.
    const double entry = RangeScanner::Snap(block.IsBullish ? block.High + t : block.Low - t, t);
    const double stop = RangeScanner::Snap((block.High + block.Low) * 0.5, t);
    const double direction = block.IsBullish ? 1 : -1;
    // The direction makes the risk positive on both sides, so one test against the tick serves
    // buys and sells.
    const double risk = (entry - stop) * direction;
    // Uses the snapped prices, as rounding can change the distance. A risk of exactly one tick
    // passes.
    if (t > risk) return std::nullopt;
    const double target = RangeScanner::Snap(risk * direction * settings.RiskReward + entry, t);
    if (lastPrice && (side == Side::Buy ? *lastPrice <= entry : *lastPrice >= entry)) return std::nullopt;
    return EntryPlan{block.StartTime, side, entry, stop, target, confirmedIndex, std::nullopt};
}

}  // namespace vc::core::autostrategies
