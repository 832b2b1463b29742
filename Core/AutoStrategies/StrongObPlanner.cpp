#include "Core/AutoStrategies/StrongObPlanner.h"

#include <unordered_map>

#include "Core/Indicators/Structure/StrongObIndicator.h"
#include "Core/RangeStrategy/RangeScanner.h"

namespace vc::core::autostrategies {

using brokers::Side;
using rangestrategy::EntryPlan;
using rangestrategy::RangeScanner;

std::vector<OrderBlockSignal> StrongObPlanner::Signals(Candles closed, const indicators::StrongObSettings& ob) {
    std::vector<OrderBlockSignal> signals;
    if (closed.size() < 3) return signals;
    std::unordered_map<double, std::int32_t> indexOf(closed.size());
    for (std::size_t i = 0; i < closed.size(); ++i) indexOf[closed[i].OpenTime()] = static_cast<std::int32_t>(i);
    const auto last = static_cast<std::int64_t>(closed.size()) - 1;
    for (const indicators::SwingOrderBlock& block : indicators::StrongObIndicator::StrongBlocks(closed, ob)) {
        if (block.TouchTime) continue;
        const auto found = indexOf.find(block.StartTime);
        if (found == indexOf.end()) continue;
        const std::int32_t confirmed = found->second + 2;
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
    const double entry = RangeScanner::Snap(block.IsBullish ? block.High + t : block.Low - t, t);
    const double stop = RangeScanner::Snap((block.High + block.Low) * 0.5, t);
    const double direction = block.IsBullish ? 1 : -1;
    const double risk = (entry - stop) * direction;
    if (t > risk) return std::nullopt;
    const double target = RangeScanner::Snap(risk * direction * settings.RiskReward + entry, t);
    if (lastPrice && (side == Side::Buy ? *lastPrice <= entry : *lastPrice >= entry)) return std::nullopt;
    return EntryPlan{block.StartTime, side, entry, stop, target, confirmedIndex, std::nullopt};
}

}  // namespace vc::core::autostrategies
