#pragma once
// One row of a month calendar: Monday to Sunday, each day's result when it belongs to the month
// and has one.

#include <array>
#include <cstdint>
#include <optional>

#include "Core/Journal/DayResult.h"

namespace vc::core::journal {

struct CalendarWeek {
    std::array<std::optional<DayResult>, 7> Days;
    double Pnl = 0;           // over the present days
    std::int32_t Trades = 0;

    bool operator==(const CalendarWeek& o) const noexcept {
        return Days == o.Days && common::SameDouble(Pnl, o.Pnl) && Trades == o.Trades;
    }
};

}  // namespace vc::core::journal
