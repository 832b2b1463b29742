#pragma once
// Whether a strategy is a well-formed put credit spread. Refusals come back as checks with a
// Spanish message; nothing throws. Exchange, type and currency are the order planner's business.

#include <cstdint>
#include <string>

#include "Core/Options/OptionStrategy.h"
#include "Core/Options/PutCreditSpreadCheck.h"

namespace vc::core::options {

class PutCreditSpread {
public:
    static constexpr std::int32_t DefaultMaxContracts = 5;

    // First failure wins: two legs; one sold and one bought; both puts; same underlying, expiry,
    // class and multiplier; equal size; the sold strike higher; at most maxContracts; both priced;
    // a credit above 0 and below the width.
    static PutCreditSpreadCheck Check(const OptionStrategy& strategy, std::int32_t maxContracts = DefaultMaxContracts);
    static PutCreditSpreadCheck Fail(std::string error);
};

}  // namespace vc::core::options
