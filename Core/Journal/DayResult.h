#pragma once
// The trades that exited on one day: their summed gross result and their number.

#include <chrono>
#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::core::journal {

struct DayResult {
    std::chrono::year_month_day Date;
    double Pnl = 0;
    std::int32_t Trades = 0;

    bool operator==(const DayResult& o) const noexcept {
        return Date == o.Date && common::SameDouble(Pnl, o.Pnl) && Trades == o.Trades;
    }
};

}  // namespace vc::core::journal
