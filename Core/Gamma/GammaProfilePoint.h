#pragma once

namespace vc::core::gamma {

// Total net dollar gamma if the index stood at Price.
struct GammaProfilePoint {
    double Price = 0;
    double Gex = 0;

    bool operator==(const GammaProfilePoint&) const = default;
};

}  // namespace vc::core::gamma
