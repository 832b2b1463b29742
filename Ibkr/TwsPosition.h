/*
 * Holds one account's position in one contract as plain values.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Core/Common/Numeric.h"

namespace vc::ibkr {

struct TwsPosition {
    std::string Account;
    std::int32_t ConId = 0;
    std::string Symbol;
    std::string LocalSymbol;
    std::int32_t Quantity = 0;  // negative is short
    double AverageCost = 0;

    // Written out so that AverageCost goes through SameDouble instead of ==; a new field must be
    // added here by hand to count.
    bool operator==(const TwsPosition& o) const noexcept {
        return Account == o.Account && ConId == o.ConId && Symbol == o.Symbol && LocalSymbol == o.LocalSymbol &&
               Quantity == o.Quantity && core::common::SameDouble(AverageCost, o.AverageCost);
    }
};

}  // namespace vc::ibkr
