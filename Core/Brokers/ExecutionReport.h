#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Core/Brokers/Side.h"

namespace vc::core::brokers {

// One execution of a session's order.
struct ExecutionReport {
    brokers::Side Side = brokers::Side::Buy;
    std::int32_t Quantity = 0;
    double Price = 0;
    std::chrono::system_clock::time_point Time;  // UTC
    std::string ExecId;                          // unique within the account ("SIM-1" …)
    std::optional<std::string> StrategyKey;      // none for manual orders
    std::optional<std::int32_t> OrderId;         // the session's id of the executed order, when it knows it

    bool operator==(const ExecutionReport&) const = default;
};

}  // namespace vc::core::brokers
