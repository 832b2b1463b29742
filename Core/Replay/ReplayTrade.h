#pragma once

#include <chrono>
#include <cstdint>

#include "Core/Brokers/Side.h"
#include "Core/Replay/ExitReason.h"

namespace vc::core::replay {

// One closed backtest trade. Times are UTC instants.
struct ReplayTrade {
    using Instant = std::chrono::system_clock::time_point;

    double ZoneKey = 0;  // the order block's key (its start time)
    brokers::Side Side = brokers::Side::Buy;
    std::int32_t Contracts = 0;
    Instant PlacedAt;   // when the entry order was placed
    Instant EntryTime;  // the tape record that filled the entry
    Instant ExitTime;   // the tape record that closed the trade
    double Entry = 0, Stop = 0, Target = 0, Exit = 0;  // prices
    ExitReason Reason = ExitReason::Target;
    double GrossTicks = 0;         // (exit - entry) in ticks, positive when the trade gained
    double NetDollars = 0;         // after commissions
    double MaxFavorableTicks = 0;  // largest favourable excursion, >= 0
    double MaxAdverseTicks = 0;    // largest adverse excursion as a positive number, >= 0

    bool operator==(const ReplayTrade&) const = default;
};

}  // namespace vc::core::replay
