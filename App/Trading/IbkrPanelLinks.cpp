/*
 * Copies the state of the application's IBKR connection into the plain value the trading panels
 * read, and hooks their change handlers to its signal. With no connection, both calls return
 * default-constructed results.
 */
#include "App/Trading/IbkrPanelLinks.h"

#include "App/Connections/IbkrConnection.h"

namespace vc::app::trading {

core::panel::IbLinkState IbkrPanelLinks::Ib() const {
    core::panel::IbLinkState state;
    if (!ibkr_) return state;
    // Converted by number, so both enums must keep matching values.
    state.State = static_cast<core::panel::LinkState>(static_cast<int>(ibkr_->State()));
    state.Gateway = ibkr_->Gateway();
    const ibkr::TwsConnectionSettings settings = ibkr_->Settings();
    state.Host = settings.Host;
    state.Port = settings.Port;
    state.IsLivePort = settings.IsLivePort();
    state.Account = state.Gateway ? ibkr_->Account() : std::string();
    return state;
}

boost::signals2::connection IbkrPanelLinks::Changed(std::function<void()> handler) {
    if (!ibkr_) return {};
    return ibkr_->Changed.connect(std::move(handler));
}

}  // namespace vc::app::trading
