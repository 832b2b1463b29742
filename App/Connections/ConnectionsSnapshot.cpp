/*
 * Copies the readable state of both connection services into a plain value through their getters,
 * so that whoever uses it afterwards needs neither the services nor their locks.
 */
#include "App/Connections/ConnectionsSnapshot.h"

#include "App/Connections/IbkrConnection.h"
#include "App/Connections/RithmicConnection.h"
#include "Rithmic/RithmicTradingAccount.h"

namespace vc::app::connections {

ConnectionsSnapshot ConnectionsSnapshot::Take(const IbkrConnection& ibkr, const RithmicConnection* rithmic) {
    ConnectionsSnapshot s;
    s.Ibkr.State = ibkr.State();
    s.Ibkr.Settings = ibkr.Settings();
    s.Ibkr.Account = ibkr.Account();
    s.Ibkr.Accounts = ibkr.Accounts();
    s.Ibkr.LinkToBrokerUp = ibkr.LinkToBrokerUp();
    s.Ibkr.LatencyMs = ibkr.LatencyMs();
    s.Ibkr.LastError = ibkr.LastError();
    s.Ibkr.IncompatibleVersion = ibkr.IncompatibleVersion();
    s.Ibkr.RecentMessages = ibkr.RecentMessages();
    s.Ibkr.Stalled = ibkr.Stalled();
    s.Ibkr.Silent = ibkr.Silent();
    // A null service leaves Rithmic empty, which readers can tell from a service that exists but
    // is disconnected.
    if (rithmic) {
        RithmicState r;
        r.State = rithmic->State();
        r.ConnectionName = rithmic->ConnectionName();
        // Asked once and kept, so identity and system name come from the same account; without one
        // both keep their defaults.
        if (const auto account = rithmic->Account()) {
            r.Identity = account->Identity();
            r.SystemName = account->SystemName();
        }
        r.LastError = rithmic->LastError();
        r.RecentMessages = rithmic->RecentMessages();
        s.Rithmic = std::move(r);
    }
    return s;
}

}  // namespace vc::app::connections
