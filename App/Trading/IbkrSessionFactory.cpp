/*
 * Resolves contracts and builds order-routing sessions for the trading panels over an IB gateway.
 * The caller first awaits the contract, then passes its ConId on inside the IbContract given to
 * CreateIbSession, which adds the order fan-out and client id of the shared connection. The
 * Rithmic calls that would produce a contract or a session end in an error instead.
 */
#include "App/Trading/IbkrSessionFactory.h"

#include "App/Connections/IbkrConnection.h"
#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Core/Common/Errors.h"
#include "Ibkr/FrontContractResolver.h"
#include "Ibkr/TwsGateway.h"

namespace vc::app::trading {

namespace {

// Narrows the interface to the concrete gateway that the resolver takes. A null pointer and a
// gateway of another type both fail the cast, so they end in the same error.
std::shared_ptr<ibkr::TwsGateway> LinkOf(const std::shared_ptr<core::brokers::IIbGateway>& gateway) {
    auto link = std::dynamic_pointer_cast<ibkr::TwsGateway>(gateway);
    if (!link) throw core::common::InvalidOperationError("Sin conexión con el IB Gateway");
    return link;
}

constexpr const char* RithmicOrdersMissing = "Las órdenes por Rithmic todavía no están disponibles";

}  // namespace

boost::asio::awaitable<core::panel::IbContract> IbkrSessionFactory::ResolveIbContractAsync(
    std::shared_ptr<core::brokers::IIbGateway> gateway, core::market::Instrument instrument) {
    // LinkOf runs inside the coroutine, so its error reaches whoever awaits the result, not the
    // plain call.
    const ibkr::ResolvedContract resolved =
        co_await ibkr::FrontContractResolver::ResolveAsync(LinkOf(gateway), std::move(instrument));
    co_return core::panel::IbContract{resolved.ConId, resolved.LocalSymbol};
}

IbkrSessionFactory::SessionPtr IbkrSessionFactory::CreateIbSession(std::shared_ptr<core::brokers::IIbGateway> gateway,
                                                                   std::string account,
                                                                   core::panel::IbContract contract,
                                                                   core::market::Instrument instrument,
                                                                   std::int32_t maxQuantity) {
    return std::make_shared<core::brokers::IbTradingSession>(std::move(gateway), ibkr_->OrderFanOut(),
                                                             std::move(account), ibkr_->Settings().ClientId,
                                                             contract.ConId, std::move(instrument), maxQuantity);
}

// Unlike LinkOf, a null or different gateway is ignored here: a refresh is skipped without an
// error.
void IbkrSessionFactory::RefreshIbPositions(const std::shared_ptr<core::brokers::IIbGateway>& gateway) {
    if (auto link = std::dynamic_pointer_cast<ibkr::TwsGateway>(gateway)) link->RefreshPositions();
}

boost::asio::awaitable<std::optional<std::string>> IbkrSessionFactory::ResolveRithmicContractAsync(
    core::market::Instrument) {
    throw core::common::InvalidOperationError(RithmicOrdersMissing);
    // Never reached, but the co_return makes this function a coroutine: the error above is then
    // raised on awaiting, not on calling.
    co_return std::nullopt;
}

boost::asio::awaitable<IbkrSessionFactory::SessionPtr> IbkrSessionFactory::CreateRithmicSessionAsync(
    std::shared_ptr<void>, core::market::Instrument, std::string, std::int32_t) {
    throw core::common::InvalidOperationError(RithmicOrdersMissing);
    co_return nullptr;
}

// Completes at once: CreateRithmicSessionAsync never yields a session, so there is nothing to
// close.
boost::asio::awaitable<void> IbkrSessionFactory::CloseRithmicSessionAsync(std::shared_ptr<void>, SessionPtr) {
    co_return;
}

}  // namespace vc::app::trading
