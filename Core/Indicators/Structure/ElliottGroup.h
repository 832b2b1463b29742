#pragma once

#include <vector>

#include "Core/Indicators/Structure/ElliottKind.h"
#include "Core/Indicators/Structure/ElliottPoint.h"

namespace vc::core::indicators {

// An impulse, a correction or the impulse in progress; the first point is the origin, unlabelled.
struct ElliottGroup {
    ElliottKind Kind = ElliottKind::Impulse;
    std::vector<ElliottPoint> Points;

    bool operator==(const ElliottGroup&) const = default;
};

}  // namespace vc::core::indicators
