#pragma once
// A limit entry that the pattern scanner emits on the candle where its setup becomes known. Value
// equality, the pattern compared by identity.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Core/Brokers/Side.h"
#include "Core/Common/Numeric.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/RangeStrategy/EntryPlan.h"
#include "Core/RangeStrategy/RangePlanKind.h"
#include "Core/RangeStrategy/TrendPattern.h"

namespace vc::core::rangestrategy {

struct PatternPlan {
    std::int32_t IssuedIndex = 0;
    RangePlanKind Kind = RangePlanKind::FalseBreakout;
    brokers::Side Side = brokers::Side::Buy;
    double Entry = 0;
    double Stop = 0;
    double Target = 0;
    std::shared_ptr<const TrendPattern> Pattern;
    std::string Note;

    // The open time of the pattern's first candle + 0.3 (false breakout) or 0.4 (breakout retest)
    // + 0.01 (buy) or 0.02 (sell). `candles` is the list the plan was scanned from.
    double ZoneKey(std::span<const market::FootprintCandle> candles) const;

    // The entry with this plan's key, prices and note; its confirmed index is IssuedIndex.
    EntryPlan ToEntryPlan(std::span<const market::FootprintCandle> candles) const;

    bool operator==(const PatternPlan& o) const noexcept {
        using common::SameDouble;
        return IssuedIndex == o.IssuedIndex && Kind == o.Kind && Side == o.Side && SameDouble(Entry, o.Entry) &&
               SameDouble(Stop, o.Stop) && SameDouble(Target, o.Target) && Pattern == o.Pattern && Note == o.Note;
    }
};

}  // namespace vc::core::rangestrategy
