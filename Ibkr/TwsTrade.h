/*
 * One trade as plain values, whose equality compares the time exactly and both price and size
 * through SameDouble.
 */
#pragma once

#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::ibkr {

// One trade.
struct TwsTrade {
    std::int64_t Time = 0;  // epoch seconds
    double Price = 0;
    double Size = 0;

    bool operator==(const TwsTrade& o) const noexcept {
        return Time == o.Time && core::common::SameDouble(Price, o.Price) && core::common::SameDouble(Size, o.Size);
    }
};

}  // namespace vc::ibkr
