/*
 * Declares the factory that gives the trading panels their broker sessions behind the
 * IPanelSessionFactory interface. The contract from ResolveIbContractAsync is an input of
 * CreateIbSession, so it has to be awaited first.
 */
#pragma once
// The trading panels' sessions at Interactive Brokers: the front contract through the link and
// an order-routing session on it for the connection's account. Rithmic sessions are not built yet.

#include "Core/Panel/IPanelSessionFactory.h"

namespace vc::app::connections {
class IbkrConnection;
}

namespace vc::app::trading {

class IbkrSessionFactory final : public core::panel::IPanelSessionFactory {
public:
    // Stores the pointer without checking it; CreateIbSession dereferences it, so that call needs
    // a real connection.
    explicit IbkrSessionFactory(connections::IbkrConnection* ibkr) : ibkr_(ibkr) {}

    boost::asio::awaitable<core::panel::IbContract> ResolveIbContractAsync(
        std::shared_ptr<core::brokers::IIbGateway> gateway, core::market::Instrument instrument) override;
    SessionPtr CreateIbSession(std::shared_ptr<core::brokers::IIbGateway> gateway, std::string account,
                               core::panel::IbContract contract, core::market::Instrument instrument,
                               std::int32_t maxQuantity) override;
    // Has an effect only when the gateway is a TwsGateway; others are passed over silently.
    void RefreshIbPositions(const std::shared_ptr<core::brokers::IIbGateway>& gateway) override;

    // This call and CreateRithmicSessionAsync throw InvalidOperationError when awaited, so callers
    // must handle the error and not just an empty result.
    boost::asio::awaitable<std::optional<std::string>> ResolveRithmicContractAsync(
        core::market::Instrument instrument) override;
    boost::asio::awaitable<SessionPtr> CreateRithmicSessionAsync(std::shared_ptr<void> account,
                                                                 core::market::Instrument instrument,
                                                                 std::string contract,
                                                                 std::int32_t maxQuantity) override;
    boost::asio::awaitable<void> CloseRithmicSessionAsync(std::shared_ptr<void> account, SessionPtr session) override;

private:
    // Not owned: the connection must outlive this factory.
    connections::IbkrConnection* ibkr_;
};

}  // namespace vc::app::trading
