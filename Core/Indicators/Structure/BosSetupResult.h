#pragma once

#include <cstdint>
#include <optional>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/Structure/BosStatus.h"

namespace vc::core::indicators {

// One break-of-structure setup of a run: the broken swing (reference), the extreme of the move
// after the break (target), the pullback touch and where the setup ends.
struct BosSetupResult {
    std::int32_t Direction = 1;  // +1 bullish, -1 bearish
    BosStatus Status = BosStatus::Developing;
    double Reference = 0;
    double ReferenceTime = 0;  // open time of the swing candle
    double Target = 0;
    double ExtremeTime = 0;             // open time of the candle that made the target
    std::optional<double> RetestTime;   // open time of the pullback touch, from the pullback stage on
    double EndTime = 0;  // the confirming candle's open time when confirmed, else the last closed candle's

    bool operator==(const BosSetupResult& o) const noexcept {
        using common::SameDouble;
        const bool sameRetest = RetestTime.has_value() == o.RetestTime.has_value() &&
                                (!RetestTime || SameDouble(*RetestTime, *o.RetestTime));
        return Direction == o.Direction && Status == o.Status && SameDouble(Reference, o.Reference) &&
               SameDouble(ReferenceTime, o.ReferenceTime) && SameDouble(Target, o.Target) &&
               SameDouble(ExtremeTime, o.ExtremeTime) && sameRetest && SameDouble(EndTime, o.EndTime);
    }
};

}  // namespace vc::core::indicators
