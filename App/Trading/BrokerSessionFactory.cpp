/*
 * Turns the panels' general requests into calls on the broker classes, recovering the concrete
 * type behind each handle it is given. Contracts are resolved first, and their result is passed in
 * when a session is created. A missing link is reported by an exception with a text in Spanish,
 * while refreshing and closing do nothing without one. The factory keeps no list of the sessions
 * it hands out.
 */
#include "App/Trading/BrokerSessionFactory.h"

#include "App/Connections/IbkrConnection.h"
#include "App/Connections/RithmicConnection.h"
#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Core/Common/Errors.h"
#include "Ibkr/FrontContractResolver.h"
#include "Ibkr/TwsGateway.h"
#include "Rithmic/RithmicDataHub.h"
#include "Rithmic/RithmicTradingAccount.h"
#include "Rithmic/RithmicTradingSession.h"

namespace vc::app::trading {

namespace {

// A null gateway and one of another class both fail the cast and end in the same exception.
std::shared_ptr<ibkr::TwsGateway> LinkOf(const std::shared_ptr<core::brokers::IIbGateway>& gateway) {
    auto link = std::dynamic_pointer_cast<ibkr::TwsGateway>(gateway);
    if (!link) throw core::common::InvalidOperationError("Sin conexión con el IB Gateway");
    return link;
}

constexpr const char* RithmicDataMissing =
    "Sin los datos de Rithmic no se puede averiguar el contrato (mira los mensajes en Conexiones)";

}  // namespace

// The body starts only when the result is awaited, so an exception from LinkOf reaches the
// awaiting code and not the plain call. The arguments are taken by value because the coroutine
// must own them while it is suspended.
boost::asio::awaitable<core::panel::IbContract> BrokerSessionFactory::ResolveIbContractAsync(
    std::shared_ptr<core::brokers::IIbGateway> gateway, core::market::Instrument instrument) {
    const ibkr::ResolvedContract resolved =
        co_await ibkr::FrontContractResolver::ResolveAsync(LinkOf(gateway), std::move(instrument));
    co_return core::panel::IbContract{resolved.ConId, resolved.LocalSymbol};
}

// Not a coroutine: it throws at once when there is no connection. The account comes from the
// caller, but the client id is read from the settings at this moment, so a later change of
// settings does not reach a session by this path.
BrokerSessionFactory::SessionPtr BrokerSessionFactory::CreateIbSession(std::shared_ptr<core::brokers::IIbGateway> gateway,
                                                                   std::string account,
                                                                   core::panel::IbContract contract,
                                                                   core::market::Instrument instrument,
                                                                   std::int32_t maxQuantity) {
    if (!ibkr_) throw core::common::InvalidOperationError("Sin conexión con el IB Gateway");
    return std::make_shared<core::brokers::IbTradingSession>(std::move(gateway), ibkr_->OrderFanOut(),
                                                             std::move(account), ibkr_->Settings().ClientId,
                                                             contract.ConId, std::move(instrument), maxQuantity);
}

void BrokerSessionFactory::RefreshIbPositions(const std::shared_ptr<core::brokers::IIbGateway>& gateway) {
    // Unlike LinkOf, a gateway that is null or of another class is passed over without an error.
    if (auto link = std::dynamic_pointer_cast<ibkr::TwsGateway>(gateway)) link->RefreshPositions();
}

boost::asio::awaitable<std::optional<std::string>> BrokerSessionFactory::ResolveRithmicContractAsync(
    core::market::Instrument instrument) {
    // The connection pointer is read when the coroutine first runs, so the factory must still
    // exist then. The local shared pointer keeps the hub alive through the wait, even if the
    // connection drops it.
    const std::shared_ptr<rithmic::RithmicDataHub> hub = rithmic_ ? rithmic_->DataHub() : nullptr;
    if (!hub) throw core::common::InvalidOperationError(RithmicDataMissing);
    co_return co_await hub->ResolveFrontMonthAsync(std::move(instrument));
}

// The account handed out by the panel links is the connection's RithmicTradingAccount.
boost::asio::awaitable<BrokerSessionFactory::SessionPtr> BrokerSessionFactory::CreateRithmicSessionAsync(
    std::shared_ptr<void> account, core::market::Instrument instrument, std::string contract,
    std::int32_t maxQuantity) {
    if (!account) throw core::common::InvalidOperationError("La cuenta de Rithmic no está conectada");
    // The cast from void checks nothing: the handle must have been made from a pointer to exactly
    // this class, as BrokerPanelLinks does. The local then keeps the account alive until the
    // session is ready.
    const auto trading = std::static_pointer_cast<rithmic::RithmicTradingAccount>(std::move(account));
    co_return co_await trading->CreateSessionAsync(std::move(instrument), std::move(contract), maxQuantity);
}

boost::asio::awaitable<void> BrokerSessionFactory::CloseRithmicSessionAsync(std::shared_ptr<void> account,
                                                                            SessionPtr session) {
    auto rithmicSession = std::dynamic_pointer_cast<rithmic::RithmicTradingSession>(std::move(session));
    // A null account, a null session or a session of another broker ends here without an error, so
    // the caller need not tell them apart.
    if (!account || !rithmicSession) co_return;
    const auto trading = std::static_pointer_cast<rithmic::RithmicTradingAccount>(std::move(account));
    // Both the account and the session are owned by this coroutine until the close has finished.
    co_await trading->CloseSessionAsync(std::move(rithmicSession));
}

}  // namespace vc::app::trading
