/*
 * Builds the question asked before the application closes. DistinctOrders strips repeated orders,
 * and WarningFor then joins the position block, the order block, the consequence of closing and
 * the question, in that order.
 */
#include "Core/Brokers/CloseGuard.h"

#include <set>

namespace vc::core::brokers {

std::vector<Order> CloseGuard::DistinctOrders(
    const std::vector<std::pair<const ITradingSession*, Order>>& ordersBySession) {
    // The session is part of the key because two sessions can use the same order id; the pointer
    // is compared but never dereferenced.
    std::set<std::pair<const ITradingSession*, std::int32_t>> seen;
    std::vector<Order> distinct;
    for (const auto& [session, order] : ordersBySession)
        if (seen.emplace(session, order.OrderId).second) distinct.push_back(order);
    return distinct;
}

std::optional<std::string> CloseGuard::WarningFor(const std::vector<Order>& orders, std::string_view broker,
                                                  const std::vector<std::string>& positions) {
    std::string lines;
    int count = 0;
    for (const Order& order : orders) {
        if (order.External) continue;
        // Own orders alone are counted, and each one after the first is preceded by a line break.
        if (count++ > 0) lines += '\n';
        lines += "  · " + order.Description();
    }
    // Tested after the filter, so a list holding only external orders gives no warning.
    if (count == 0 && positions.empty()) return std::nullopt;
    const std::string where(broker);
    const bool simulated = broker.empty();
    std::string text;
    if (!positions.empty()) {
        const bool one = positions.size() == 1;
        text = std::string(one ? "Posición abierta (" : "Posiciones abiertas (") +
               (simulated ? (one ? "simulada" : "simuladas") : "en " + where) + "):";
        for (const std::string& position : positions) text += "\n  · " + position;
        text += "\n\n";
    }
    if (count > 0)
        text += "Hay " + std::to_string(count) + " órdenes activas (" + (simulated ? "simuladas" : "en " + where) +
                "):\n" + lines + "\n\n";
    const bool onePosition = positions.size() == 1;
    std::string consequence;
    // The fully singular wording needs exactly one position and no own orders. With one position
    // and two orders at a broker, the text says that closing neither closes the position nor
    // cancels the orders, and the plural ending covers both.
    if (positions.empty())
        consequence = simulated ? "Son simuladas: se perderán al cerrar."
                                : "Cerrar la aplicación NO las cancela: seguirán vivas en " + where + ".";
    else if (simulated)
        consequence = onePosition && count == 0 ? "Es simulada: se perderá al cerrar." : "Son simuladas: se perderán al cerrar.";
    else
        consequence = std::string("Cerrar la aplicación NO cierra ") + (onePosition ? "la posición" : "las posiciones") +
                      (count > 0 ? " ni cancela las órdenes" : "") + ": " +
                      (onePosition && count == 0 ? "seguirá abierta" : "seguirán vivas") + " en " + where + ".";
    return text + consequence + "\n\n¿Cerrar la aplicación de todos modos?";
}

}  // namespace vc::core::brokers
