/*
 * Translates between the hedge and whatever trading session the panel holds at the moment of the
 * call. State gathers the permission to send along with account, quote and position, and SendAsync
 * and CancelWorkingAsync act on the session. Orders are sent under the hedge's strategy key, and
 * WorkingOrders finds them again by that key. The sending methods do not consult State themselves,
 * so callers check it first.
 */
#include "Core/Strategies/HedgeRoute.h"

#include <typeinfo>
#include <utility>

#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Common/Errors.h"
#include "Core/Hedge/HedgeSettings.h"
#include "Core/Market/PriceMath.h"
#include "Core/Panel/TradingPanelModel.h"

namespace vc::core::strategies {

namespace asio = boost::asio;
using hedge::HedgeSettings;

HedgeRoute::HedgeRoute(panel::TradingPanelModel& panel, QuoteFunction quote)
    : panel_(panel), quote_(std::move(quote)) {}

// The remaining fields keep their defaults, so a blocked state has no account, no quote and an
// unknown position.
HedgeRouteState HedgeRoute::Blocked(std::string text) {
    HedgeRouteState state;
    state.CanSend = false;
    state.Problem = std::move(text);
    return state;
}

HedgeRouteState HedgeRoute::State() const {
    const std::shared_ptr<const chart::ChartSnapshot> quote = quote_ ? quote_() : nullptr;
    const auto& session = panel_.Session();
    if (!session) return Blocked(NoSessionText);

    const brokers::TradingSnapshotPtr latest = session->Latest();
    const market::Instrument& instrument = session->TradeInstrument();
    // Only the broker's own account or the simulator: copy groups and prop-firm accounts never.
    const brokers::ITradingSession& actual = *session;
    // typeid compares the exact dynamic type, so a class derived from either session is refused
    // too, which a dynamic_cast would let through.
    const bool direct = typeid(actual) == typeid(brokers::IbTradingSession) ||
                        typeid(actual) == typeid(brokers::SimulatedTradingSession);
    std::optional<std::string> problem;
    // The first obstacle wins: kind of session, then symbol, then arming. The user is told of one
    // problem at a time.
    if (!direct)
        problem = NotIbText;
    else if (instrument.Symbol != HedgeSettings::HedgedSymbol)
        problem = "el destino opera " + instrument.Symbol + ", no MES";
    else if (!session->Armed())
        problem = NotArmedText;

    HedgeRouteState state;
    state.CanSend = !problem;
    state.Problem = std::move(problem);
    // Filled in even when sending is blocked, so the caller can still tell which account and
    // contract the session has while it is disarmed.
    state.Account = session->Account();
    state.Contract = panel_.SessionLabel();
    state.IsSimulated = session->IsSimulated();
    if (quote) {
        state.Bid = quote->Bid;
        state.Ask = quote->Ask;
    }
    state.TickSize = instrument.TickSize;
    state.MaxQuantity = session->MaxQuantity();
    // A zero may mean flat or not yet reported; NetPositionKnown tells the two apart.
    state.NetPosition = latest ? latest->PositionQuantity : 0;
    state.NetPositionKnown =
        direct && instrument.Symbol == HedgeSettings::HedgedSymbol && latest && latest->PositionLoaded;
    return state;
}

// Returns copies, so the list stays usable while the session publishes new snapshots during a
// cancellation.
std::vector<brokers::Order> HedgeRoute::WorkingOrders() const {
    const auto& session = panel_.Session();
    if (!session) return {};
    const brokers::TradingSnapshotPtr latest = session->Latest();
    if (!latest) return {};
    std::vector<brokers::Order> orders;
    for (const brokers::Order& order : *latest->Orders)
        if (order.StrategyKey == HedgeSettings::StrategyKey && !order.External) orders.push_back(order);
    return orders;
}

asio::awaitable<brokers::Order> HedgeRoute::SendAsync(hedge::HedgeOrderPlan plan) {
    // Held for the whole send: the panel may drop the session meanwhile.
    const std::shared_ptr<brokers::ITradingSession> session = panel_.Session();
    if (!session) throw common::InvalidOperationError(SendWithoutSessionText);
    const double tick = session->TradeInstrument().TickSize;
    // Through whole ticks and back: with a tick of 0.25, a limit of 5000.30 is 20001.2 ticks,
    // rounded to 20001, which gives 5000.25.
    const double price = market::PriceMath::TicksToPrice(market::PriceMath::PriceToTicks(plan.LimitPrice, tick), tick);
    co_return co_await session->PlaceAsync(plan.Side, brokers::OrderKind::Limit, price, plan.Contracts, false,
                                           std::string(HedgeSettings::StrategyKey));
}

asio::awaitable<std::int32_t> HedgeRoute::CancelWorkingAsync() {
    const std::shared_ptr<brokers::ITradingSession> session = panel_.Session();
    if (!session) co_return 0;
    // The list is taken once, so an order that appears during the waits is not cancelled. The
    // result counts the requests made; it does not confirm that those orders ended unfilled.
    const std::vector<brokers::Order> orders = WorkingOrders();
    for (const brokers::Order& order : orders) co_await session->CancelAsync(order.OrderId);
    co_return static_cast<std::int32_t>(orders.size());
}

}  // namespace vc::core::strategies
