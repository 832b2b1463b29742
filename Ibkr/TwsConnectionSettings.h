#pragma once
// Where and as whom a TWS link connects. Copies with one field changed are made freely.

#include <cstdint>
#include <string>

namespace vc::ibkr {

struct TwsConnectionSettings {
    // The gateway host of Default: this machine.
    static constexpr const char* DefaultHost = "127.0.0.1";
    static constexpr int DefaultPort = 4001;
    static constexpr const char* DefaultExchange = "CME";

    std::string Host;
    std::int32_t Port = 0;
    std::int32_t ClientId = 0;
    std::string Account;                     // may be empty
    std::string Exchange = DefaultExchange;  // for orders whose ticket names none

    // The paper-trading ports: 4002 (IB Gateway) and 7497 (Trader Workstation).
    static constexpr int PaperGatewayPort = 4002;
    static constexpr int PaperWorkstationPort = 7497;

    // Whether the link may trade real money: every port but the two paper ones, so that a live
    // account on a port of the user's choosing is never taken for paper.
    bool IsLivePort() const noexcept { return Port != PaperGatewayPort && Port != PaperWorkstationPort; }

    static TwsConnectionSettings Default(std::int32_t clientId, std::string account) {
        return {DefaultHost, DefaultPort, clientId, std::move(account), DefaultExchange};
    }

    bool operator==(const TwsConnectionSettings&) const = default;
};

}  // namespace vc::ibkr
