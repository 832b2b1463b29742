#pragma once
// How a trading panel gets its broker sessions: the contract look-ups and the session objects of
// Interactive Brokers and Rithmic. The panel decides when; this decides how. Operations are
// awaited on the panel's (UI) executor and complete there.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "Core/Market/Instrument.h"

namespace vc::core::brokers {
class IIbGateway;
class ITradingSession;
}  // namespace vc::core::brokers

namespace vc::core::panel {

// The Interactive Brokers contract an instrument trades as.
struct IbContract {
    std::int32_t ConId = 0;
    std::string LocalSymbol;
};

class IPanelSessionFactory {
public:
    using SessionPtr = std::shared_ptr<brokers::ITradingSession>;

    virtual ~IPanelSessionFactory() = default;

    // The front contract of the instrument on that link (a TimeoutError or an
    // InvalidOperationError when it cannot be found).
    virtual boost::asio::awaitable<IbContract> ResolveIbContractAsync(std::shared_ptr<brokers::IIbGateway> gateway,
                                                                      market::Instrument instrument) = 0;
    // A session of the account for that contract on that link.
    virtual SessionPtr CreateIbSession(std::shared_ptr<brokers::IIbGateway> gateway, std::string account,
                                       IbContract contract, market::Instrument instrument,
                                       std::int32_t maxQuantity) = 0;
    // Asks the link to send the positions again; returns at once.
    virtual void RefreshIbPositions(const std::shared_ptr<brokers::IIbGateway>& gateway) = 0;

    // The Rithmic front-month contract name; none when Rithmic knows none.
    virtual boost::asio::awaitable<std::optional<std::string>> ResolveRithmicContractAsync(
        market::Instrument instrument) = 0;
    virtual boost::asio::awaitable<SessionPtr> CreateRithmicSessionAsync(std::shared_ptr<void> account,
                                                                         market::Instrument instrument,
                                                                         std::string contract,
                                                                         std::int32_t maxQuantity) = 0;
    virtual boost::asio::awaitable<void> CloseRithmicSessionAsync(std::shared_ptr<void> account,
                                                                  SessionPtr session) = 0;
};

}  // namespace vc::core::panel
