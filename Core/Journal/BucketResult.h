#pragma once
// The trades of one bucket (a traded symbol, an entry hour, a weekday).

#include <cstdint>
#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::journal {

struct BucketResult {
    std::string Label;
    double Pnl = 0;           // summed gross result
    std::int32_t Trades = 0;
    std::int32_t Wins = 0;    // trades with a result above 0

    // Wins / Trades, 0 without trades.
    double WinRate() const noexcept { return Trades == 0 ? 0.0 : static_cast<double>(Wins) / Trades; }

    bool operator==(const BucketResult& o) const noexcept {
        return Label == o.Label && common::SameDouble(Pnl, o.Pnl) && Trades == o.Trades && Wins == o.Wins;
    }
};

}  // namespace vc::core::journal
