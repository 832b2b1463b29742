#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Common/Numeric.h"

namespace vc::core::analysis {

// The closed candle-range trades of one session kind (regular or extended hours) in a tick
// backtest.
struct CrtTally {
    std::int32_t Wins = 0;
    std::int32_t Losses = 0;
    double NetR = 0;
    double NetDollars = 0;

    // How R amounts are shown.
    static constexpr std::string_view RPattern = "+0.0;-0.0;0.0";

    std::int32_t Closed() const noexcept { return Wins + Losses; }

    // "67%", or "—" without a closed trade.
    static std::string WinRateText(std::int32_t wins, std::int32_t closed);

    // "RTH · Ganados 2 · Perdidos 1 · 67% · +1.5 R" (no money per tally).
    std::string Line(std::string_view label) const;

    bool operator==(const CrtTally& o) const noexcept {
        return Wins == o.Wins && Losses == o.Losses && common::SameDouble(NetR, o.NetR) &&
               common::SameDouble(NetDollars, o.NetDollars);
    }
};

}  // namespace vc::core::analysis
