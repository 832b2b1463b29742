#pragma once

#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::ibkr {

// The best bid and ask.
struct TwsQuote {
    std::int64_t Time = 0;  // epoch seconds
    double Bid = 0;
    double Ask = 0;

    bool operator==(const TwsQuote& o) const noexcept {
        return Time == o.Time && core::common::SameDouble(Bid, o.Bid) && core::common::SameDouble(Ask, o.Ask);
    }
};

}  // namespace vc::ibkr
