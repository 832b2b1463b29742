/*
 * Turns a snapshot of both connections, and the figures a window supplies, into the texts, colours
 * and visibility flags of the status bar. It touches no widget and keeps no state, so the same
 * input gives the same view. Of settles the Interactive Brokers segment first and then the Rithmic
 * one, while the latency and discarded-tick texts are computed separately.
 */
#include "App/Connections/StatusBarView.h"

#include "App/Connections/RithmicConnection.h"
#include "App/Connections/StatusColours.h"
#include "Core/Common/NumberFormat.h"
#include "Ibkr/TwsProtocol.h"

#include <fmt/format.h>

namespace vc::app::connections {

using ibkr::TwsConnectionState;

StatusBarView StatusBarView::Of(const ConnectionsSnapshot& s, std::optional<bool> rithmicWanted) {
    StatusBarView v;
    const auto& ib = s.Ibkr;
    // Tested before the state, so a stalled link that is connecting or disconnected shows this
    // text instead of the plain one. Once connected, the flag is ignored.
    if (ib.Stalled && ib.State != TwsConnectionState::Connected) {
        v.Ibkr = {"IBKR · el Gateway no responde · reconectando…", StatusColours::Warning};
    } else {
        switch (ib.State) {
            case TwsConnectionState::Connecting: v.Ibkr = {"IBKR · conectando…", StatusColours::Warning}; break;
            case TwsConnectionState::Connected:
                // Silence takes precedence over the broker link: with no answers from the Gateway,
                // the last known link state says little.
                if (ib.Silent) {
                    v.Ibkr = {"IBKR · el Gateway no responde…", StatusColours::Warning};
                } else if (ib.LinkToBrokerUp) {
                    std::string text = "IBKR · conectado · " + ib.Account;
                    // Without a measured latency the text ends at the account.
                    if (ib.LatencyMs) text += " · " + core::common::FormatNumber(*ib.LatencyMs, "F0") + " ms";
                    v.Ibkr = {std::move(text), StatusColours::Good};
                } else {
                    v.Ibkr = {"IBKR · sin conexión con el broker", StatusColours::Bad};
                }
                break;
            default:
                // A version mismatch explains why the connection is down, so it replaces the plain
                // disconnected text and is marked as an error.
                if (ib.IncompatibleVersion)
                    v.Ibkr = {fmt::format("IBKR · Gateway con API {}; se necesita {}–{}: actualiza TWS o IB Gateway",
                                          *ib.IncompatibleVersion, ibkr::TwsProtocol::MinServerVersion,
                                          ibkr::TwsProtocol::MaxClientVersion),
                              StatusColours::Bad};
                else
                    v.Ibkr = {"IBKR · desconectado", StatusColours::Muted};
                break;
        }
    }
    const bool connected = ib.State == TwsConnectionState::Connected;
    // Both need a live connection: the badge also needs a live port, and the button a choice of at
    // least two accounts.
    v.IbkrBadge = connected && ib.Settings.IsLivePort();
    v.AccountButton = connected && ib.Accounts.size() > 1;

    if (s.Rithmic) {
        const auto& r = *s.Rithmic;
        // No preference means shown. With false the segment hides only while disconnected: it
        // reappears as soon as the state is connecting or connected.
        v.RithmicShown = !rithmicWanted || *rithmicWanted || r.State != RithmicConnection::Disconnected;
        if (v.RithmicShown) {
            if (r.State == RithmicConnection::Connecting) {
                v.Rithmic = {"Rithmic · conectando…", StatusColours::Warning};
            } else if (r.State == RithmicConnection::Connected) {
                v.Rithmic = {"Rithmic · conectado · " + (r.Identity ? r.Identity->AccountId : std::string()),
                             StatusColours::Good};
                // An unknown identity also shows the badge, so an account is treated as real money
                // unless it is known to be paper.
                v.RithmicBadge = !(r.Identity && r.Identity->IsPaper());
            } else {
                v.Rithmic = {"Rithmic · desconectado", StatusColours::Muted};
            }
        }
    }
    return v;
}

StatusBarView::LatencyText StatusBarView::Latency(std::optional<std::int32_t> averageMs, int level, bool high,
                                                  std::string_view label) {
    if (!averageMs) return {};
    LatencyText t;
    t.Visible = true;
    // The label is joined directly to the figure, so any space between them must come with the
    // label: "Lat " and 45 give "Lat 45 ms" after the icon.
    t.Text = "📡 " + std::string(label) + std::to_string(*averageMs) + " ms";
    // The high mark overrides the level: level 0 with high set is still bad and bold. Otherwise 0
    // is good, 1 a warning and any other value bad.
    if (high) {
        t.Colour = StatusColours::Bad;
        t.Weight = 700;
    } else {
        t.Colour = level == 0 ? StatusColours::Good : level == 1 ? StatusColours::Warning : StatusColours::Bad;
    }
    return t;
}

std::optional<std::string> StatusBarView::DiscardedTicks(std::int64_t count) {
    // Zero and negative counts give no text; 3 gives "3 ticks descartados".
    if (count <= 0) return std::nullopt;
    return std::to_string(count) + " ticks descartados";
}

}  // namespace vc::app::connections
