/*
 * Forwards the state, settings and change signal of the wrapped connection; it holds a reference,
 * so the connection must outlive the view.
 */
#include "App/Panel/IbkrConnectionView.h"

#include "App/Connections/IbkrConnection.h"

namespace vc::app::panel {

ibkr::TwsConnectionState IbkrConnectionView::State() const { return connection_.State(); }

ibkr::TwsConnectionSettings IbkrConnectionView::Settings() const { return connection_.Settings(); }

boost::signals2::connection IbkrConnectionView::OnChanged(std::function<void()> handler) {
    return connection_.Changed.connect(std::move(handler));
}

}  // namespace vc::app::panel
