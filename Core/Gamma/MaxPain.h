#pragma once

#include <chrono>
#include <optional>
#include <span>

#include "Core/Gamma/OptionContract.h"

namespace vc::core::gamma {

class MaxPain {
public:
    // The strike of the nearest expiry (on or after today in New York) at which the options'
    // intrinsic value is smallest; ties to the lower strike. None without open interest.
    static std::optional<double> Compute(std::span<const OptionContract> contracts, std::chrono::sys_seconds nowUtc);
};

}  // namespace vc::core::gamma
