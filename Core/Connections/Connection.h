#pragma once
// A connection profile: a named, saved way to reach a market. The Rithmic password is held in
// clear in memory only, and shows in neither Describe nor ToString.

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Connections/ConnectionKind.h"

namespace vc::core::connections {

struct Connection {
    std::string Name;
    ConnectionKind Kind = ConnectionKind::Ibkr;
    std::string Host;                // Interactive Brokers: the gateway's address
    std::int32_t Port = 0;           // Interactive Brokers: 1 … 65535
    // Interactive Brokers: the API client id it connects with (the program's other links take the
    // ids just above it); none: the Interactive Brokers connection's saved one (profiles saved
    // before profiles had their own).
    std::optional<std::int32_t> ClientId;
    std::string RithmicGatewayName;  // an entry of RithmicGateways, or empty for a custom address
    std::string RithmicUrl;          // "wss://…"
    std::string RithmicSystem;
    std::string RithmicUser;
    std::string Password;            // Rithmic; empty when none was entered or read
    bool AutoConnect = false;
    bool MarketDataProvider = false;

    bool operator==(const Connection&) const = default;

    // "host:port"; "gateway / system / user" (the URL when no gateway is named); "datos simulados".
    std::string Describe() const;
    // "<name> (<kind's JSON text>) <Describe()>"
    std::string ToString() const;
};

}  // namespace vc::core::connections
