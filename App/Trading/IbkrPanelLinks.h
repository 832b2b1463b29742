#pragma once
// What the trading panels read of the application's connections. The Rithmic connection is not
// offered as a trading destination yet: its order sessions are not built.

#include <memory>

#include "Core/Panel/PanelLinks.h"

namespace vc::app::connections {
class IbkrConnection;
}

namespace vc::app::trading {

class IbkrPanelLinks final : public core::panel::IPanelLinks {
public:
    explicit IbkrPanelLinks(connections::IbkrConnection* ibkr) : ibkr_(ibkr) {}

    core::panel::IbLinkState Ib() const override;
    core::panel::RithmicLinkState Rithmic() const override { return {}; }
    boost::signals2::connection Changed(std::function<void()> handler) override;

private:
    connections::IbkrConnection* ibkr_;
};

}  // namespace vc::app::trading
