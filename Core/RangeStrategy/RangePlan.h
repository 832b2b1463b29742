#pragma once
// A limit entry that the range scanner emits on the candle where its setup becomes known. Value
// equality, the range compared by identity.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Core/Brokers/Side.h"
#include "Core/Common/Numeric.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/RangeStrategy/EntryPlan.h"
#include "Core/RangeStrategy/RangePlanKind.h"
#include "Core/RangeStrategy/TrackedRange.h"

namespace vc::core::rangestrategy {

struct RangePlan {
    std::int32_t IssuedIndex = 0;  // candle whose close produced the plan
    RangePlanKind Kind = RangePlanKind::FalseBreakout;
    brokers::Side Side = brokers::Side::Buy;
    double Entry = 0;
    double Stop = 0;
    double Target = 0;
    std::shared_ptr<const TrackedRange> Range;
    std::string Note;

    // The open time of the range's last impulse candle + 0.1 (false breakout) or 0.2 (range trade,
    // breakout retest) + 0.01 (buy) or 0.02 (sell). `candles` is the list the plan was scanned from.
    double ZoneKey(std::span<const market::FootprintCandle> candles) const;

    // The entry with this plan's key, prices and note; its confirmed index is IssuedIndex.
    EntryPlan ToEntryPlan(std::span<const market::FootprintCandle> candles) const;

    bool operator==(const RangePlan& o) const noexcept {
        using common::SameDouble;
        return IssuedIndex == o.IssuedIndex && Kind == o.Kind && Side == o.Side && SameDouble(Entry, o.Entry) &&
               SameDouble(Stop, o.Stop) && SameDouble(Target, o.Target) && Range == o.Range && Note == o.Note;
    }
};

}  // namespace vc::core::rangestrategy
