#pragma once
// A trading panel's session factory for tests that trade at Interactive Brokers only: Rithmic knows
// no contract and opens nothing, and a refresh of the positions does nothing unless a test says.

#include <memory>
#include <optional>
#include <string>

#include "Core/Panel/IPanelSessionFactory.h"

namespace vc::test {

class IbOnlyPanelSessions : public core::panel::IPanelSessionFactory {
public:
    void RefreshIbPositions(const std::shared_ptr<core::brokers::IIbGateway>&) override {}
    boost::asio::awaitable<std::optional<std::string>> ResolveRithmicContractAsync(core::market::Instrument) override {
        co_return std::nullopt;
    }
    boost::asio::awaitable<SessionPtr> CreateRithmicSessionAsync(std::shared_ptr<void>, core::market::Instrument,
                                                                 std::string, std::int32_t) override {
        co_return nullptr;
    }
    boost::asio::awaitable<void> CloseRithmicSessionAsync(std::shared_ptr<void>, SessionPtr) override { co_return; }
};

}  // namespace vc::test
