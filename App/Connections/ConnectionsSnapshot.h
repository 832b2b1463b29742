#pragma once
// What the connections dialog and the status bar read of the two connection services, taken at
// one moment, so that their texts are computed by pure functions.

#include <optional>
#include <string>
#include <vector>

#include "Ibkr/TwsConnectionSettings.h"
#include "Ibkr/TwsConnectionState.h"
#include "Rithmic/RithmicAccountIdentity.h"

namespace vc::app::connections {

class IbkrConnection;
class RithmicConnection;

struct ConnectionsSnapshot {
    struct IbkrState {
        ibkr::TwsConnectionState State = ibkr::TwsConnectionState::Disconnected;
        ibkr::TwsConnectionSettings Settings;
        std::string Account;
        std::vector<std::string> Accounts;
        bool LinkToBrokerUp = false;
        std::optional<double> LatencyMs;
        std::string LastError;
        std::vector<std::string> RecentMessages;
        bool Stalled = false;  // dropped for the gateway's silence, until a new link is up
        bool Silent = false;   // connected, but the gateway has not answered for a while
        std::optional<int> IncompatibleVersion;  // the gateway speaks a version of the API not spoken here
    };
    struct RithmicState {
        int State = 0;  // RithmicConnection::Disconnected, Connecting, Connected
        std::string ConnectionName;
        std::optional<rithmic::RithmicAccountIdentity> Identity;  // of the logged-in account
        std::string SystemName;                                   // of the account's connection
        std::string LastError;
        std::vector<std::string> RecentMessages;
    };

    IbkrState Ibkr;
    std::optional<RithmicState> Rithmic;  // none without a Rithmic connection

    static ConnectionsSnapshot Take(const IbkrConnection& ibkr, const RithmicConnection* rithmic);
};

}  // namespace vc::app::connections
