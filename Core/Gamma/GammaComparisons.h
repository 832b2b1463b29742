#pragma once

#include <vector>

#include "Core/Gamma/DoradeExpiry.h"
#include "Core/Gamma/GammaLevelComparison.h"
#include "Core/Gamma/GammaLevels.h"

namespace vc::core::gamma {

class GammaComparisons {
public:
    // Call wall, pivot, put wall and absolute gamma, own against DORADE's, always these four.
    static std::vector<GammaLevelComparison> Compare(const GammaLevels& own, const DoradeExpiry& dorade);
};

}  // namespace vc::core::gamma
