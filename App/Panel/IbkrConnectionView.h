#pragma once
// The application's Interactive Brokers connection as the links of their own see it.

#include "Ibkr/ITwsConnectionView.h"

namespace vc::app::connections {
class IbkrConnection;
}

namespace vc::app::panel {

class IbkrConnectionView final : public ibkr::ITwsConnectionView {
public:
    explicit IbkrConnectionView(connections::IbkrConnection& connection) : connection_(connection) {}

    ibkr::TwsConnectionState State() const override;
    ibkr::TwsConnectionSettings Settings() const override;
    boost::signals2::connection OnChanged(std::function<void()> handler) override;

private:
    connections::IbkrConnection& connection_;
};

}  // namespace vc::app::panel
