#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A run of consecutive price levels whose volume lies above ("HVN") or below ("LVN") a percentile.
struct VolumeZone {
    std::string Kind;                           // "HVN" or "LVN"
    std::int32_t BottomTicks = 0;
    std::int32_t TopTicks = 0;                  // inclusive
    std::optional<std::int32_t> DeltaPeakTicks;  // level of the largest |delta| inside the zone
    double DeltaPeak = 0;                       // signed delta there; 0 without a peak
    bool IsSinglePrintLvn = false;              // an "LVN" holding a level traded by one candle

    bool operator==(const VolumeZone& o) const noexcept {
        return Kind == o.Kind && BottomTicks == o.BottomTicks && TopTicks == o.TopTicks &&
               DeltaPeakTicks == o.DeltaPeakTicks && common::SameDouble(DeltaPeak, o.DeltaPeak) &&
               IsSinglePrintLvn == o.IsSinglePrintLvn;
    }
};

}  // namespace vc::core::indicators
