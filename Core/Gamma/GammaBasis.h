#pragma once

#include <chrono>

namespace vc::core::gamma {

// Futures price minus index level, for the quarterly futures expiry it refers to.
struct GammaBasis {
    double Points = 0;
    std::chrono::year_month_day FutureExpiry{};
    bool Expired = false;  // that expiry's 09:30 New York is not after now

    bool operator==(const GammaBasis&) const = default;
};

}  // namespace vc::core::gamma
