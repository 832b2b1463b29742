#pragma once

#include <optional>
#include <string>

#include "Core/Options/OptionOrderPlan.h"

namespace vc::core::options {

// Either the plan or the Spanish reason there is none.
struct OptionOrderPlanResult {
    std::optional<OptionOrderPlan> Plan;
    std::optional<std::string> Error;

    bool IsValid() const noexcept { return Plan.has_value(); }

    bool operator==(const OptionOrderPlanResult&) const = default;
};

}  // namespace vc::core::options
