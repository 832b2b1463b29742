#pragma once
// A TWS link of its own through which option strategies are sent: a single option as a plain
// option order, two to four legs as one combination ("BAG") order, always a day limit order with
// the reference "QZO", for real or as a what-if that the broker prices without placing. The link
// connects on demand (every submission first makes sure it is up, reconnecting after the gateway
// closed it), resolves each leg's contract id once for its whole life, and lets one submission run
// at a time. Callbacks run on its reader thread, where Updated is raised; the awaiting submission
// resumes on its own executor. Cancel and the destructor may be called from any thread; after the
// destructor, late callbacks do nothing.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"
#include "Core/Options/OptionOrderPlan.h"
#include "Core/Options/StrategyLeg.h"
#include "Ibkr/OptionOrderOutcome.h"
#include "Ibkr/OptionOrderUpdate.h"
#include "Ibkr/TwsConnectionSettings.h"
#include "Ibkr/TwsContract.h"
#include "Ibkr/TwsOptionOrdersTimeouts.h"

namespace vc::ibkr {

class TwsOptionOrders {
public:
    template <class Signature>
    using Event = boost::signals2::signal<Signature, core::common::CatchingCombiner>;

    // Ids of the link's contract requests start here (the first is one above).
    static constexpr std::int32_t FirstRequestIdBase = 720000000;
    static constexpr std::string_view ReaderThreadName = "TWS option orders reader";
    static constexpr std::string_view OrderReference = "QZO";

    static constexpr std::string_view ConnectFailedText =
        "No se pudo abrir la conexión de órdenes de opciones con el Gateway";
    static constexpr std::string_view ConnectTimeoutText =
        "El Gateway no respondió a la conexión de órdenes de opciones; ¿está su clientId en uso?";
    static constexpr std::string_view SentText = "Orden enviada a IBKR";
    static constexpr std::string_view WhatIfAcceptedText = "IBKR acepta la orden";
    static constexpr std::string_view UnconfirmedText =
        "IBKR no ha confirmado la orden todavía: míralo en TWS antes de reenviarla";
    static constexpr std::string_view WhatIfUnansweredText = "IBKR no respondió a la validación";

    explicit TwsOptionOrders(TwsConnectionSettings settings, TwsOptionOrdersTimeouts timeouts = {});
    // Disposes: disconnects the client and waits for the readers (unless one of them destroys it).
    ~TwsOptionOrders();
    TwsOptionOrders(const TwsOptionOrders&) = delete;
    TwsOptionOrders& operator=(const TwsOptionOrders&) = delete;

    const TwsConnectionSettings& Settings() const noexcept;

    // A client is connected and the gateway has announced the next order id on it.
    bool IsConnected() const;
    // Connects when needed: an InvalidOperationError with ConnectFailedText when the socket does not
    // open, a TimeoutError with ConnectTimeoutText when no next valid id comes in time.
    boost::asio::awaitable<void> EnsureConnectedAsync();

    // Sends the plan at this limit price (the broker's sign for the plan's action, as
    // OptionOrderPlan::OrderPrice gives it) and waits for the first answer. Connection and contract
    // failures are raised and nothing is sent; a broker error gives an outcome not accepted; no
    // answer in time gives the status "Sin respuesta".
    boost::asio::awaitable<OptionOrderOutcome> SubmitAsync(core::options::OptionOrderPlan plan, bool whatIf,
                                                           double limitPrice);

    // Asks the gateway to cancel an order of this link; not awaited.
    void Cancel(std::int32_t orderId);

    // The leg's contract id, from the cache or a contract-details request: a TimeoutError "IBKR no
    // encontró el contrato <underlying> <expiry> <strike>", an InvalidOperationError "IBKR no
    // encontró el contrato: <broker's message>".
    boost::asio::awaitable<std::int32_t> ResolveAsync(core::options::StrategyLeg leg);

    // The contract to order: the option itself (its id and exchange) for one leg, a "BAG" of the
    // legs in the plan's order for several.
    static TwsContract ContractFor(const core::options::OptionOrderPlan& plan,
                                   const std::vector<std::int32_t>& conIds);

private:
    class Link;
    std::shared_ptr<Link> link_;  // before the events that refer into it

public:
    Event<void(const OptionOrderUpdate&)>& Updated;
};

}  // namespace vc::ibkr
