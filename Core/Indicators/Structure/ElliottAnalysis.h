#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Indicators/Structure/ElliottGroup.h"
#include "Core/Indicators/Structure/ElliottPivot.h"

namespace vc::core::indicators {

// The wave groups of a series and the status of the wave in progress.
struct ElliottAnalysis {
    std::vector<ElliottGroup> Groups;
    std::optional<std::string> Status;
    std::optional<ElliottPivot> StatusPivot;  // the running extreme the status refers to

    bool operator==(const ElliottAnalysis&) const = default;
};

}  // namespace vc::core::indicators
