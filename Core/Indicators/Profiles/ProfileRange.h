#pragma once

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A range of candles marked for a volume profile. Times in epoch seconds; the end is exclusive.
struct ProfileRange {
    double StartTime = 0;  // open time of the earlier candle
    double EndTime = 0;    // open time of the later candle plus one candle length
    bool Live = false;     // no end: takes in every later candle, the forming one included

    bool operator==(const ProfileRange& o) const noexcept {
        return common::SameDouble(StartTime, o.StartTime) && common::SameDouble(EndTime, o.EndTime) && Live == o.Live;
    }
};

}  // namespace vc::core::indicators
