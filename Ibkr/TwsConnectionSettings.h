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

    // The live-money ports, 4001 (IB Gateway) and 7496 (Trader Workstation).
    bool IsLivePort() const noexcept { return Port == 4001 || Port == 7496; }

    static TwsConnectionSettings Default(std::int32_t clientId, std::string account) {
        return {DefaultHost, DefaultPort, clientId, std::move(account), DefaultExchange};
    }

    bool operator==(const TwsConnectionSettings&) const = default;
};

}  // namespace vc::ibkr
