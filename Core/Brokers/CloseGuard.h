#pragma once
// The warning shown when the application is closed while own orders work or a position is open.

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

    // None when no position is open and no own (not external) order works. Otherwise the open
    // positions ("Posición abierta (…):", one line each as given), "Hay N órdenes activas (…):" with
    // one line per order, what closing does to them, and the question. `broker` names the broker
    // whose orders and positions stay alive ("IBKR" for Interactive Brokers); empty when every
    // session is simulated.
    static std::optional<std::string> WarningFor(const std::vector<Order>& orders, std::string_view broker,
                                                 const std::vector<std::string>& positions = {});
};

}  // namespace vc::core::brokers
