#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vc::core::strategies {

// Whether hedge orders may go out now and with what: the account and contract, the main chart's
// quote, the trade instrument's tick size, the largest order and the net position of the session.
struct HedgeRouteState {
    bool CanSend = false;
    std::optional<std::string> Problem;  // why not, when CanSend is false
    std::string Account;
    std::string Contract;  // as the session names it ("MESZ6"; the symbol on the simulator)
    bool IsSimulated = false;
    std::optional<double> Bid;
    std::optional<double> Ask;
    double TickSize = 0.25;
    std::int32_t MaxQuantity = 0;
    std::int32_t NetPosition = 0;  // as the session reports it
    // NetPosition is the MES position of Account in Contract, as the broker has reported it (not
    // before the session has heard its position).
    bool NetPositionKnown = false;

    bool operator==(const HedgeRouteState&) const = default;
};

}  // namespace vc::core::strategies
