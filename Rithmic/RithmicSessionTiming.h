#pragma once
// The delays of a Rithmic trading session. The application uses the defaults; tests shorten them.

#include <chrono>

namespace vc::rithmic {

struct RithmicSessionTiming {
    // Wait before a coalesced show-orders refresh runs.
    std::chrono::milliseconds RefreshDelay{100};
    // Wait after the position reaches zero before leftover exit orders are cancelled.
    std::chrono::milliseconds FlattenConfirm{400};

    bool operator==(const RithmicSessionTiming&) const = default;
};

}  // namespace vc::rithmic
