#pragma once
// The option chain of one underlying as downloaded: spot, contracts in document order, and the
// service's last-trade time.

#include <chrono>
#include <optional>
#include <vector>

#include "Core/Gamma/OptionContract.h"

namespace vc::core::gamma {

struct OptionChain {
    double Spot = 0;
    std::chrono::sys_seconds LoadedUtc{};
    std::vector<OptionContract> Contracts;
    std::optional<std::chrono::sys_seconds> LastTradeUtc;  // absent when missing or unreadable

    bool operator==(const OptionChain&) const = default;
};

}  // namespace vc::core::gamma
