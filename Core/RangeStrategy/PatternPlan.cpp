/*
 * Derives the key of a pattern plan and converts the plan into a general entry.
 */
#include "Core/RangeStrategy/PatternPlan.h"

namespace vc::core::rangestrategy {

// Needs a Pattern whose StartIndex lies within `candles`. A false-breakout buy with open time 1000
// gets 1000.31.
double PatternPlan::ZoneKey(std::span<const market::FootprintCandle> candles) const {
    const double kind = Kind == RangePlanKind::FalseBreakout ? 0.3 : 0.4;
    const double side = Side == brokers::Side::Buy ? 0.01 : 0.02;
    return candles[static_cast<std::size_t>(Pattern->StartIndex)].OpenTime() + kind + side;
}

EntryPlan PatternPlan::ToEntryPlan(std::span<const market::FootprintCandle> candles) const {
    return EntryPlan{ZoneKey(candles), Side, Entry, Stop, Target, IssuedIndex, Note};
}

}  // namespace vc::core::rangestrategy
