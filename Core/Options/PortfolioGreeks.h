#pragma once
// Held option positions as exposures, per position and per underlying. Positions without greeks
// are left out of the sums and counted.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Core/Options/OptionPosition.h"
#include "Core/Options/PositionExposure.h"
#include "Core/Options/UnderlyingExposure.h"

namespace vc::core::options {

class PortfolioGreeks {
public:
    // With units = quantity × multiplier and S the greeks' underlying price: units × delta,
    // × delta × S, × gamma, × gamma × S × S / 100, × vega, × theta, × option price. None without greeks.
    static std::optional<PositionExposure> ExposureOf(const OptionPosition& position) noexcept;
    // One summary per underlying (exact, case-sensitive names), in ordinal order of the names.
    static std::vector<UnderlyingExposure> ByUnderlying(std::span<const OptionPosition> positions);
    static UnderlyingExposure Summarize(std::string underlying, std::span<const OptionPosition> positions);
};

}  // namespace vc::core::options
