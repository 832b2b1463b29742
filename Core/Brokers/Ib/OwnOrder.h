#pragma once
// The order router's record of one of the program's working orders.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "Core/Brokers/Ib/IbOrderTicket.h"
#include "Core/Common/Numeric.h"

namespace vc::core::brokers {

struct OwnOrder {
    IbOrderTicket Ticket;                          // as last sent or adopted: the wanted state
    std::optional<IbOrderTicket> ConfirmedTicket;  // as TWS last reported it (Tif and OutsideRth from Ticket)
    double Filled = 0;
    bool CancelRequested = false;   // a cancellation was sent and not refused
    std::int64_t PlacedInPoll = 0;  // poll generation when recorded or adopted
    std::int32_t MissedPolls = 0;   // consecutive polls that ended without TWS reporting it
    std::int64_t LastSentAt = 0;    // monotonic nanoseconds of this router's last send; 0 when never sent
    std::int64_t SizedAt = 0;       // monotonic nanoseconds when placed here or last reported working by TWS
    bool FillsKnown = false;        // placed here, or its status heard since adopted: a fill beyond is new
    // Placed (or first seen) larger than the position on its closing side: it turns the position and
    // keeps the trader's size. None until decided against a known position.
    std::optional<bool> Turns;

    // Contracts still to fill, never below 0.
    std::int32_t Remaining() const noexcept {
        return std::max(0, common::SaturateToInt32(static_cast<double>(Ticket.TotalQuantity) - std::trunc(Filled)));
    }
};

}  // namespace vc::core::brokers
