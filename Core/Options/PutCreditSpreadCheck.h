#pragma once

#include <optional>
#include <string>

#include "Core/Options/PutCreditSpreadPlan.h"

namespace vc::core::options {

// Either the spread or the Spanish rule it breaks.
struct PutCreditSpreadCheck {
    std::optional<PutCreditSpreadPlan> Plan;
    std::optional<std::string> Error;

    bool IsValid() const noexcept { return Plan.has_value(); }

    bool operator==(const PutCreditSpreadCheck&) const = default;
};

}  // namespace vc::core::options
