#pragma once
// The result of one pattern scan: the patterns in the order found and the plans in the order
// emitted.

#include <memory>
#include <vector>

#include "Core/RangeStrategy/PatternPlan.h"
#include "Core/RangeStrategy/TrendPattern.h"

namespace vc::core::rangestrategy {

struct PatternScan {
    std::vector<std::shared_ptr<const TrendPattern>> Patterns;  // compared by identity
    std::vector<PatternPlan> Plans;

    bool operator==(const PatternScan&) const = default;
};

}  // namespace vc::core::rangestrategy
