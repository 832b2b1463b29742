#pragma once

#include <optional>
#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::market {

// One trade. Timestamp in seconds since the Unix epoch (UTC), with a fractional part.
struct Tick {
    double Timestamp = 0;
    double Price = 0;
    double Size = 0;
    std::optional<double> Bid;  // best bid at the trade, when known
    std::optional<double> Ask;  // best ask at the trade, when known

    bool operator==(const Tick& o) const noexcept {
        return common::SameDouble(Timestamp, o.Timestamp) && common::SameDouble(Price, o.Price) &&
               common::SameDouble(Size, o.Size) && common::SameOptional(Bid, o.Bid) && common::SameOptional(Ask, o.Ask);
    }

    // "Tick { Timestamp = …, Price = …, Size = …, Bid = …, Ask = … }" (absent values empty)
    std::string ToString() const;
};

}  // namespace vc::core::market
