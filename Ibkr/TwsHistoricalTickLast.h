#pragma once

#include <cstdint>
#include <string>

#include "Ibkr/TwsTickAttribLast.h"

namespace vc::ibkr {

// One trade of a historicalTicksLast page.
struct TwsHistoricalTickLast {
    std::int64_t Time = 0;  // epoch seconds
    TwsTickAttribLast Attrib;
    double Price = 0;
    double Size = 0;
    std::string Exchange;
    std::string SpecialConditions;

    bool operator==(const TwsHistoricalTickLast&) const = default;
};

}  // namespace vc::ibkr
