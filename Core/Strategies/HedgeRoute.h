#pragma once
// The hedge's narrow path into its chart window's trading session: whether hedge orders may be
// sent now (and why not), one limit order tagged "hedge", the hedge's working orders and their
// cancellation. Keeps no state: every answer is read from the panel's current session at the call,
// so a change of destination takes effect at once. UI thread only; sends are serialised by the
// hedge manager, not here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "Core/Brokers/Order.h"
#include "Core/Hedge/HedgeOrderPlan.h"
#include "Core/Strategies/HedgeRouteState.h"

namespace vc::core::chart {
struct ChartSnapshot;
}
namespace vc::core::panel {
class TradingPanelModel;
}

namespace vc::core::strategies {

class HedgeRoute {
public:
    using QuoteFunction = std::function<std::shared_ptr<const chart::ChartSnapshot>()>;

    static constexpr const char* NoSessionText =
        "no hay sesión de operativa: conecta con IBKR en el panel de operativa (T)";
    static constexpr const char* NotIbText =
        "la cobertura real solo envía a una cuenta de IBKR (o al simulador), no a grupos de copia ni a prop firms";
    static constexpr const char* NotArmedText =
        "el envío de órdenes está desactivado: actívalo en el panel de operativa (T)";
    static constexpr const char* SendWithoutSessionText = "no hay sesión de operativa";

    // The panel outlives the route; quote gives the main chart's newest snapshot (or null).
    HedgeRoute(panel::TradingPanelModel& panel, QuoteFunction quote);

    panel::TradingPanelModel& TradingPanel() const noexcept { return panel_; }

    HedgeRouteState State() const;
    // The session's working orders tagged "hedge" and not placed by another client, in its order.
    std::vector<brokers::Order> WorkingOrders() const;
    // The plan's limit snapped to the trade instrument's tick grid (nearest, halves up). Errors of
    // the session reach the caller; without a session an InvalidOperationError.
    boost::asio::awaitable<brokers::Order> SendAsync(hedge::HedgeOrderPlan plan);
    // Cancels the working hedge orders one after the other; the number asked for. The first error
    // ends the loop and reaches the caller.
    boost::asio::awaitable<std::int32_t> CancelWorkingAsync();

    static HedgeRouteState Blocked(std::string text);

private:
    panel::TradingPanelModel& panel_;
    QuoteFunction quote_;
};

}  // namespace vc::core::strategies
