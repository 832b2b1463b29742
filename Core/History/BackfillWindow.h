#pragma once


#include "Core/Common/Numeric.h"

namespace vc::core::history {

// A time window [Start, End) whose trade ticks are missing, in epoch seconds; Start < End.
struct BackfillWindow {
    double Start = 0;
    double End = 0;

    bool operator==(const BackfillWindow& o) const noexcept {
        return common::SameDouble(Start, o.Start) && common::SameDouble(End, o.End);
    }
};

}  // namespace vc::core::history
