#pragma once
// A data folder set up for the loopback gateway: its connection profile, marked as the market-data
// provider, and the ES contract the gateway answers with.

#include <filesystem>
#include <string>

#include "Core/Connections/ConnectionStore.h"
#include "Support/FakeTws/FakeTwsGateway.h"

namespace vc::test {

inline void AddGatewayProfile(const std::filesystem::path& data, int port, bool autoConnect = false) {
    core::connections::Connection profile;
    profile.Name = "Fake";
    profile.Host = "127.0.0.1";
    profile.Port = port;
    profile.AutoConnect = autoConnect;
    profile.MarketDataProvider = true;
    core::connections::ConnectionStore(data / std::string(core::connections::ConnectionStore::FileName)).Add(profile);
}

// ES as ESM4, expiring on `lastTradeDate` (YYYYMMDD).
inline FakeContractDetails EsContract(const std::string& lastTradeDate) {
    FakeContractDetails es;
    es.Contract.ConId = 12;
    es.Contract.Symbol = "ES";
    es.Contract.LocalSymbol = "ESM4";
    es.Contract.LastTradeDateOrContractMonth = lastTradeDate;
    return es;
}

}  // namespace vc::test
