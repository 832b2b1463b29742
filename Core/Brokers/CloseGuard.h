#pragma once
// The warning shown when the application is closed while own orders work.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Brokers/Order.h"

namespace vc::core::brokers {

class ITradingSession;

class CloseGuard {
public:
    // The orders in sequence order, keeping the first pair of each (session, order id).
    static std::vector<Order> DistinctOrders(const std::vector<std::pair<const ITradingSession*, Order>>& ordersBySession);

    // None when no own (not external) order works. Otherwise "Hay N órdenes activas (…):", one line
    // per order, what closing does to them, and the question. `broker` names the broker whose
    // orders stay alive ("IBKR" for Interactive Brokers); empty when every session is simulated.
    static std::optional<std::string> WarningFor(const std::vector<Order>& orders, std::string_view broker);
};

}  // namespace vc::core::brokers
