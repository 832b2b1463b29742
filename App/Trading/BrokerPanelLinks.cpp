/*
 * Gives the panels a snapshot of each broker link on request and one signal that says either of
 * them has changed. The signal carries no data, so a listener calls Ib or Rithmic again to read
 * the new state. The connections are held as plain pointers and must outlive this object.
 */
#include "App/Trading/BrokerPanelLinks.h"

#include "App/Connections/IbkrConnection.h"
#include "App/Connections/RithmicConnection.h"
#include "Ibkr/TwsGateway.h"
#include "Rithmic/RithmicTradingAccount.h"

namespace vc::app::trading {

BrokerPanelLinks::BrokerPanelLinks(connections::IbkrConnection* ibkr, connections::RithmicConnection* rithmic)
    : ibkr_(ibkr), rithmic_(rithmic) {
    // The lambda holds the signal by shared pointer and not through this object, so a relay
    // already running can finish while the object is destroyed.
    auto relay = [changed = changed_] { (*changed)(); };
    if (ibkr_) relays_.emplace_back(ibkr_->Changed.connect(relay));
    if (rithmic_) relays_.emplace_back(rithmic_->Changed.connect(relay));
}

// Dropping the scoped connections disconnects the relays from both brokers before the signal is
// let go.
BrokerPanelLinks::~BrokerPanelLinks() { relays_.clear(); }

core::panel::IbLinkState BrokerPanelLinks::Ib() const {
    core::panel::IbLinkState state;
    if (!ibkr_) return state;
    // The states are converted by number, so the two enumerations must keep the same values in the
    // same order.
    state.State = static_cast<core::panel::LinkState>(static_cast<int>(ibkr_->State()));
    // The gateway is fetched once, so the handle given out and the count of restorations come from
    // the same object even if the connection replaces it meanwhile.
    const std::shared_ptr<ibkr::TwsGateway> link = ibkr_->Gateway();
    state.Gateway = link;
    const ibkr::TwsConnectionSettings settings = ibkr_->Settings();
    state.Host = settings.Host;
    state.Port = settings.Port;
    state.IsLivePort = settings.IsLivePort();
    // Without a gateway the account is left empty, even if host and port are filled in.
    state.Account = state.Gateway ? ibkr_->Account() : std::string();
    if (link) state.SettledRestorations = link->SettledRestorations();
    state.Lookups = ibkr_->ContractLookups();
    return state;
}

core::panel::RithmicLinkState BrokerPanelLinks::Rithmic() const {
    core::panel::RithmicLinkState state;
    if (!rithmic_) return state;
    // Tells a connection that exists but is down from an application that has none, which returns
    // the defaults above.
    state.Present = true;
    state.State = static_cast<core::panel::LinkState>(rithmic_->State());
    const std::shared_ptr<rithmic::RithmicTradingAccount> account = rithmic_->Account();
    state.Account = account;
    // Until the account has an identity, IsPaper keeps its default value.
    if (account)
        if (const std::optional<rithmic::RithmicAccountIdentity> identity = account->Identity())
            state.IsPaper = identity->IsPaper();
    state.HasDataHub = rithmic_->DataHub() != nullptr;
    const std::string name = rithmic_->ConnectionName();
    // An empty name leaves the default of the state in place.
    if (!name.empty()) state.ConnectionName = name;
    return state;
}

boost::signals2::connection BrokerPanelLinks::Changed(std::function<void()> handler) {
    return changed_->connect(std::move(handler));
}

}  // namespace vc::app::trading
