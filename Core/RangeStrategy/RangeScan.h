#pragma once
// The result of one range scan: every range in the order it was created (those that ended before
// validation too) and the plans in the order emitted (ascending IssuedIndex).

#include <memory>
#include <vector>

#include "Core/RangeStrategy/RangePlan.h"
#include "Core/RangeStrategy/TrackedRange.h"

namespace vc::core::rangestrategy {

struct RangeScan {
    std::vector<std::shared_ptr<const TrackedRange>> Ranges;  // compared by identity
    std::vector<RangePlan> Plans;

    bool operator==(const RangeScan&) const = default;
};

}  // namespace vc::core::rangestrategy
