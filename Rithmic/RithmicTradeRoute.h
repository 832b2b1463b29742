#pragma once
// One trade route of an account: through which route orders for an exchange may go.

#include <string>

namespace vc::rithmic {

struct RithmicTradeRoute {
    std::string Exchange;
    std::string Route;
    std::string Status;
    bool IsDefault = false;

    bool operator==(const RithmicTradeRoute&) const = default;
};

}  // namespace vc::rithmic
