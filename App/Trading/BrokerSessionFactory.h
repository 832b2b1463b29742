#pragma once
// The trading panels' sessions: at Interactive Brokers the front contract through the link and an
// order-routing session on it for the connection's account; at Rithmic the front month on the
// connection's market-data hub and a session of its trading account.

#include "Core/Panel/IPanelSessionFactory.h"

namespace vc::app::connections {
class IbkrConnection;
class RithmicConnection;
}  // namespace vc::app::connections

namespace vc::app::trading {

class BrokerSessionFactory final : public core::panel::IPanelSessionFactory {
public:
    // Either connection may be null.
    BrokerSessionFactory(connections::IbkrConnection* ibkr, connections::RithmicConnection* rithmic)
        : ibkr_(ibkr), rithmic_(rithmic) {}

    boost::asio::awaitable<core::panel::IbContract> ResolveIbContractAsync(
        std::shared_ptr<core::brokers::IIbGateway> gateway, core::market::Instrument instrument) override;
    SessionPtr CreateIbSession(std::shared_ptr<core::brokers::IIbGateway> gateway, std::string account,
                               core::panel::IbContract contract, core::market::Instrument instrument,
                               std::int32_t maxQuantity) override;
    void RefreshIbPositions(const std::shared_ptr<core::brokers::IIbGateway>& gateway) override;

    boost::asio::awaitable<std::optional<std::string>> ResolveRithmicContractAsync(
        core::market::Instrument instrument) override;
    boost::asio::awaitable<SessionPtr> CreateRithmicSessionAsync(std::shared_ptr<void> account,
                                                                 core::market::Instrument instrument,
                                                                 std::string contract,
                                                                 std::int32_t maxQuantity) override;
    boost::asio::awaitable<void> CloseRithmicSessionAsync(std::shared_ptr<void> account, SessionPtr session) override;

private:
    connections::IbkrConnection* ibkr_;
    connections::RithmicConnection* rithmic_;
};

}  // namespace vc::app::trading
