#pragma once

#include <chrono>
#include <string>

namespace vc::core::alerts {

// One alert the program raised.
struct AlertEntry {
    std::chrono::system_clock::time_point Time;  // shown in local time
    std::string Symbol;
    std::string Message;

    bool operator==(const AlertEntry&) const = default;
};

}  // namespace vc::core::alerts
