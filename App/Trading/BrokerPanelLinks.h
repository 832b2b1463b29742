#pragma once
// What the trading panels read of the application's two broker connections: the Interactive
// Brokers link and, when the application has one, the Rithmic connection with its trading account
// and market-data hub.

#include <memory>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Panel/PanelLinks.h"

namespace vc::app::connections {
class IbkrConnection;
class RithmicConnection;
}  // namespace vc::app::connections

namespace vc::app::trading {

class BrokerPanelLinks final : public core::panel::IPanelLinks {
public:
    // Either connection may be null.
    BrokerPanelLinks(connections::IbkrConnection* ibkr, connections::RithmicConnection* rithmic);
    ~BrokerPanelLinks() override;
    BrokerPanelLinks(const BrokerPanelLinks&) = delete;
    BrokerPanelLinks& operator=(const BrokerPanelLinks&) = delete;

    core::panel::IbLinkState Ib() const override;
    core::panel::RithmicLinkState Rithmic() const override;
    boost::signals2::connection Changed(std::function<void()> handler) override;

private:
    connections::IbkrConnection* ibkr_;
    connections::RithmicConnection* rithmic_;
    // Both connections' changes, relayed; a relay running on another thread keeps it alive.
    std::shared_ptr<boost::signals2::signal<void()>> changed_ = std::make_shared<boost::signals2::signal<void()>>();
    std::vector<boost::signals2::scoped_connection> relays_;
};

}  // namespace vc::app::trading
