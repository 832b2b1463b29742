#pragma once

#include <cstdint>
#include <vector>

#include "Core/Market/Tick.h"

namespace vc::core::history {

// The outcome of one tick backfill run.
struct BackfillResult {
    std::vector<market::Tick> Ticks;  // ascending as received
    // True when the window was covered or the source ran dry; false when the run was stopped,
    // spent its request budget or skipped a second.
    bool Complete = true;
    std::int32_t Requests = 0;
    // Seconds left behind after a full page fell wholly into one of them: trades of that second
    // after the page may be missing.
    std::int32_t SkippedSeconds = 0;

    bool operator==(const BackfillResult&) const = default;
};

}  // namespace vc::core::history
