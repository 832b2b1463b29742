#pragma once
// What a trading panel reads of the application's two broker connections, and when they change.
// Implemented by the application over its connection services; read on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/signals2/connection.hpp>

namespace vc::core::brokers {
class IIbGateway;
}

namespace vc::core::panel {

class IbContractLookups;

enum class LinkState { Disconnected = 0, Connecting = 1, Connected = 2 };

// The Interactive Brokers connection now.
struct IbLinkState {
    LinkState State = LinkState::Disconnected;
    // The current link; a reconnection gives another object.
    std::shared_ptr<brokers::IIbGateway> Gateway;
    std::string Host;
    std::int32_t Port = 0;
    std::string Account;      // empty without a gateway or before it named one
    bool IsLivePort = false;  // any port but the paper ones (4002, 7497)
    // Restorations of the gateway's link to the broker that have held (counted by the gateway).
    std::uint64_t SettledRestorations = 0;
    // The contract look-ups of every panel on this connection; none: each panel keeps its own.
    std::shared_ptr<IbContractLookups> Lookups;
};

// The Rithmic connection now; Present is false when the application has none.
struct RithmicLinkState {
    bool Present = false;
    LinkState State = LinkState::Disconnected;
    // The trading account (identity compared by address), none until it is up.
    std::shared_ptr<void> Account;
    // Whether the account's identity is known, and then whether it is a paper account.
    std::optional<bool> IsPaper;
    bool HasDataHub = false;
    std::optional<std::string> ConnectionName;
};

class IPanelLinks {
public:
    virtual ~IPanelLinks() = default;
    virtual IbLinkState Ib() const = 0;
    virtual RithmicLinkState Rithmic() const = 0;
    // Either connection changed (raised on any thread).
    virtual boost::signals2::connection Changed(std::function<void()> handler) = 0;
};

}  // namespace vc::core::panel
