#pragma once

#include <cstdint>
#include <vector>

#include "Core/Market/Tick.h"

namespace vc::core::history {

// The outcome of one tick backfill run.
struct BackfillResult {
    std::vector<market::Tick> Ticks;  // ascending as received
    // True when the window was covered or the source ran dry; false when the run was stopped or
    // spent its request budget.
    bool Complete = true;
    std::int32_t Requests = 0;

    bool operator==(const BackfillResult&) const = default;
};

}  // namespace vc::core::history
