#pragma once
// Entries of the "rangos" strategy: the range and pattern setups of the closed candles issued on
// the last or the second-to-last candle, that the market has not reached yet; range entries
// first, then the pattern entries not within a tick of an entry of the same side already kept.
// Pure functions; safe on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/RangeStrategy/EntryPlan.h"
#include "Core/RangeStrategy/RangeStrategySettings.h"

namespace vc::core::autostrategies {

class RangePlanner {
public:
    using Candles = std::span<const market::FootprintCandle>;

    static constexpr std::int32_t MaxSignalAgeCandles = 1;

    // None with fewer than 3 candles or a tick size that is not positive. Without a last price
    // no setup is dropped for having been reached.
    static std::vector<rangestrategy::EntryPlan> Plan(Candles closed,
                                                      const rangestrategy::RangeStrategySettings& ranges,
                                                      double tickSize, std::optional<double> lastPrice);

    // Appends each entry in turn unless the list already holds one of the same side whose entry
    // price is less than a tick away.
    static void AppendApart(std::vector<rangestrategy::EntryPlan>& plans, rangestrategy::EntryPlan entry,
                            double tickSize);
};

}  // namespace vc::core::autostrategies
