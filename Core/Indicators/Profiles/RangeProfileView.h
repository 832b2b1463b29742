#pragma once

#include "Core/Indicators/Profiles/ProfileRange.h"
#include "Core/Indicators/Profiles/RangeProfileResult.h"

namespace vc::core::indicators {

// A drawable range profile of a chart snapshot.
struct RangeProfileView {
    ProfileRange Range;
    RangeProfileResult Result;

    bool operator==(const RangeProfileView&) const = default;
};

}  // namespace vc::core::indicators
