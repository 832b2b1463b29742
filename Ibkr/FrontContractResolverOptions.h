#pragma once
// How a front-contract resolution asks and how long it waits.

#include <chrono>
#include <cstdint>
#include <functional>

#include "Ibkr/TwsContract.h"

namespace vc::ibkr {

struct FrontContractResolverOptions {
    std::function<std::chrono::sys_days()> Today;  // the machine's local date when empty
    std::chrono::milliseconds Timeout{10000};
    // Sends a contract-details request under an id; the link's RequestContractDetails when empty.
    std::function<void(std::int32_t requestId, const TwsContract& contract)> RequestDetails;
};

}  // namespace vc::ibkr
