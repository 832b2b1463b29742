#pragma once
// The gamma-exposure levels of one chain, in index points.

#include <optional>
#include <vector>

#include "Core/Gamma/GammaProfilePoint.h"
#include "Core/Gamma/StrikeExposure.h"

namespace vc::core::gamma {

struct GammaLevels {
    double Spot = 0;
    double TotalGex = 0;  // dollars per 1 % move
    std::optional<double> CallWall;
    std::optional<double> PutWall;
    std::optional<double> AbsoluteGamma;
    std::optional<double> ZeroGamma;
    std::vector<double> LargeGamma;
    std::vector<StrikeExposure> Strikes;  // ascending
    int ContractsUsed = 0;
    std::optional<double> GammaFlip;
    std::vector<GammaProfilePoint> Profile;  // ascending by price

    bool operator==(const GammaLevels&) const = default;
};

}  // namespace vc::core::gamma
