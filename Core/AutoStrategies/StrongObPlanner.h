#pragma once
// Entries of the "strongob" strategy: a limit one tick outside a fresh strong order block (one not
// revisited yet, confirmed on the last or the second-to-last closed candle), stop at the middle of
// the block, target at RiskReward times the risk. Pure functions; safe on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Core/AutoStrategies/AutoStrategySettings.h"
#include "Core/AutoStrategies/OrderBlockSignal.h"
#include "Core/Indicators/Structure/StrongObSettings.h"
#include "Core/Indicators/Structure/SwingOrderBlock.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/RangeStrategy/EntryPlan.h"

namespace vc::core::autostrategies {

class StrongObPlanner {
public:
    using Candles = std::span<const market::FootprintCandle>;

    // A setup is used while (candles - 1) - its confirmed index is at most this.
    static constexpr std::int32_t MaxSignalAgeCandles = 1;

    // The untouched strong blocks of the closed candles whose candle is in the list and which are
    // due now, in the order the detection returns them. None with fewer than 3 candles.
    static std::vector<OrderBlockSignal> Signals(Candles closed, const indicators::StrongObSettings& ob);

    // One entry per due signal that yields one, in signal order; none for a tick size that is not
    // positive.
    static std::vector<rangestrategy::EntryPlan> Plan(Candles closed, const indicators::StrongObSettings& ob,
                                                      const AutoStrategySettings& settings, double tickSize,
                                                      std::optional<double> lastPrice);

    // The entry of one block: none when the risk is under one tick, when the last price has
    // already reached the entry (a buy at or below it, a sell at or above it), or for a tick size
    // that is not positive. Its key is the block's StartTime; it carries no note.
    static std::optional<rangestrategy::EntryPlan> Build(const indicators::SwingOrderBlock& block,
                                                         std::int32_t confirmedIndex,
                                                         const AutoStrategySettings& settings, double tickSize,
                                                         std::optional<double> lastPrice);
};

}  // namespace vc::core::autostrategies
