#pragma once

#include <cstdint>
#include <optional>

#include "Core/Analysis/CrtHit.h"
#include "Core/Analysis/CrtStatus.h"
#include "Core/Common/Numeric.h"

namespace vc::core::analysis {

// One candle-range setup and what became of it. Times are candle open times, epoch seconds.
struct CrtResult {
    std::int32_t Direction = 0;  // +1 bullish (range low swept, long), -1 bearish
    CrtStatus Status = CrtStatus::Pending;
    double RangeTime = 0;
    double RangeHigh = 0;
    double RangeLow = 0;
    double SweepTime = 0;
    double EntryLevel = 0;
    double StopLevel = 0;
    double TargetLevel = 0;
    std::optional<double> EntryTime;  // absent for Pending and Invalidated
    double EndTime = 0;               // the candle that closed it, else the input's last candle
    bool Closed = false;
    std::optional<CrtHit> Hit;  // which level closed a confirmed trade

    bool operator==(const CrtResult& o) const noexcept {
        using common::SameDouble;
        return Direction == o.Direction && Status == o.Status && SameDouble(RangeTime, o.RangeTime) &&
               SameDouble(RangeHigh, o.RangeHigh) && SameDouble(RangeLow, o.RangeLow) &&
               SameDouble(SweepTime, o.SweepTime) && SameDouble(EntryLevel, o.EntryLevel) &&
               SameDouble(StopLevel, o.StopLevel) && SameDouble(TargetLevel, o.TargetLevel) &&
               EntryTime.has_value() == o.EntryTime.has_value() && (!EntryTime || SameDouble(*EntryTime, *o.EntryTime)) &&
               SameDouble(EndTime, o.EndTime) && Closed == o.Closed && Hit == o.Hit;
    }
};

}  // namespace vc::core::analysis
