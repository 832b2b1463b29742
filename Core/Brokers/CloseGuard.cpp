#include "Core/Brokers/CloseGuard.h"

#include <set>

namespace vc::core::brokers {

std::vector<Order> CloseGuard::DistinctOrders(
    const std::vector<std::pair<const ITradingSession*, Order>>& ordersBySession) {
    std::set<std::pair<const ITradingSession*, std::int32_t>> seen;
    std::vector<Order> distinct;
    for (const auto& [session, order] : ordersBySession)
        if (seen.emplace(session, order.OrderId).second) distinct.push_back(order);
    return distinct;
}

std::optional<std::string> CloseGuard::WarningFor(const std::vector<Order>& orders, std::string_view broker) {
    std::string lines;
    int count = 0;
    for (const Order& order : orders) {
        if (order.External) continue;
        if (count++ > 0) lines += '\n';
        lines += "  · " + order.Description();
    }
    if (count == 0) return std::nullopt;
    const std::string where(broker);
    const std::string tag = broker.empty() ? "simuladas" : "en " + where;
    const std::string consequence = broker.empty() ? "Son simuladas: se perderán al cerrar."
                                                   : "Cerrar la aplicación NO las cancela: seguirán vivas en " + where + ".";
    return "Hay " + std::to_string(count) + " órdenes activas (" + tag + "):\n" + lines + "\n\n" + consequence +
           "\n\n¿Cerrar la aplicación de todos modos?";
}

}  // namespace vc::core::brokers
