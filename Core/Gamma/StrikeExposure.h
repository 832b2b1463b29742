#pragma once

namespace vc::core::gamma {

// Summed dollar gamma of one strike bucket (index points), calls and puts apart.
struct StrikeExposure {
    double Strike = 0;
    double CallGex = 0;
    double PutGex = 0;

    double NetGex() const noexcept { return CallGex - PutGex; }
    double GrossGex() const noexcept { return CallGex + PutGex; }

    bool operator==(const StrikeExposure&) const = default;
};

}  // namespace vc::core::gamma
