/*
 * Turns a range plan into the entry plan form, under a key built from its range, kind and side.
 */
#include "Core/RangeStrategy/RangePlan.h"

namespace vc::core::rangestrategy {

double RangePlan::ZoneKey(std::span<const market::FootprintCandle> candles) const {
    const double kind = Kind == RangePlanKind::FalseBreakout ? 0.1 : 0.2;
    const double side = Side == brokers::Side::Buy ? 0.01 : 0.02;
    // A false-breakout sell on a range whose impulse candle opened at 45000 gets 45000.12.
    return candles[static_cast<std::size_t>(Range->ImpulseEndIndex)].OpenTime() + kind + side;
}

EntryPlan RangePlan::ToEntryPlan(std::span<const market::FootprintCandle> candles) const {
    return EntryPlan{ZoneKey(candles), Side, Entry, Stop, Target, IssuedIndex, Note};
}

}  // namespace vc::core::rangestrategy
