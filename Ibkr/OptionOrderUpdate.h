#pragma once

#include <cstdint>
#include <string>

namespace vc::ibkr {

// A status change of a real option order sent by the option-order link.
struct OptionOrderUpdate {
    std::int32_t OrderId = 0;
    std::string Status;  // the broker's ("Submitted", "Filled", "Cancelled", …) or "Rejected"
    double Filled = 0;   // contracts filled so far
    double AverageFillPrice = 0;

    bool operator==(const OptionOrderUpdate&) const = default;
};

}  // namespace vc::ibkr
