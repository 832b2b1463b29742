#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A horizontal volume histogram anchored at a time: volume per price in ticks, drawn rightwards
// from the column of StartTime within the room up to EndTime; ticks in ValTicks..VahTicks are the
// value area. Bars compare by identity.
struct Histogram {
    using BarMap = std::map<std::int32_t, double>;

    double StartTime = 0;
    double EndTime = 0;
    std::shared_ptr<const BarMap> Bars;
    std::int32_t ValTicks = 0;
    std::int32_t VahTicks = 0;

    bool operator==(const Histogram& o) const noexcept {
        return common::SameDouble(StartTime, o.StartTime) && common::SameDouble(EndTime, o.EndTime) && Bars == o.Bars &&
               ValTicks == o.ValTicks && VahTicks == o.VahTicks;
    }
};

}  // namespace vc::core::indicators
