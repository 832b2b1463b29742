#pragma once

#include <chrono>

namespace vc::ibkr {

// How long the option-order link waits for the gateway.
struct TwsOptionOrdersTimeouts {
    std::chrono::milliseconds Connect{10'000};   // the next valid id after connecting
    std::chrono::milliseconds Contract{20'000};  // the contract details of one leg
    std::chrono::milliseconds Answer{20'000};    // the first answer to an order
};

}  // namespace vc::ibkr
