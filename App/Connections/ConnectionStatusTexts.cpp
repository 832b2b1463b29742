/*
 * Works out what the connections dialog says about a profile from one snapshot of both services,
 * without touching the services themselves. IsConnected decides first: the row state and the
 * status line both ask it before they look at attempts or errors. The Rithmic part of a snapshot
 * may be absent, and each function has an answer for that case. Nothing is stored, so equal input
 * gives equal texts.
 */
#include "App/Connections/ConnectionStatusTexts.h"

#include <algorithm>

#include "App/Connections/RithmicConnection.h"
#include "App/Connections/StatusColours.h"
#include "Core/Common/Text.h"

namespace vc::app::connections {

using core::common::Text;
using core::connections::Connection;
using core::connections::ConnectionKind;

namespace {

// An absent Rithmic part counts as Disconnected. A state of Connected therefore also proves that
// the part exists, which IsConnected and StatusText rely on when they read through it.
int RithmicStateOf(const ConnectionsSnapshot& s) { return s.Rithmic ? s.Rithmic->State : RithmicConnection::Disconnected; }

}  // namespace

bool ConnectionStatusTexts::IsConnected(const Connection& profile, const ConnectionsSnapshot& s) {
    switch (profile.Kind) {
        case ConnectionKind::Ibkr:
            return s.Ibkr.State == ibkr::TwsConnectionState::Connected &&
                   Text::EqualsIgnoreCase(s.Ibkr.Settings.Host, profile.Host) && s.Ibkr.Settings.Port == profile.Port;
        case ConnectionKind::Rithmic:
            return RithmicStateOf(s) == RithmicConnection::Connected && s.Rithmic->ConnectionName == profile.Name;
        case ConnectionKind::Simulated: return false;
    }
    return false;
}

bool ConnectionStatusTexts::IsBusy(bool dialogBusy, const ConnectionsSnapshot& s) {
    return dialogBusy || s.Ibkr.State == ibkr::TwsConnectionState::Connecting ||
           RithmicStateOf(s) == RithmicConnection::Connecting;
}

ColouredText ConnectionStatusTexts::RowState(const Connection& profile, const ConnectionsSnapshot& s) {
    if (IsConnected(profile, s)) return {"Conectado", StatusColours::Good};
    // Goes by the kind alone, so while a service connects, each row of its kind that is not
    // connected shows "Conectando…".
    const bool connecting = profile.Kind == ConnectionKind::Ibkr
                                ? s.Ibkr.State == ibkr::TwsConnectionState::Connecting
                                : profile.Kind == ConnectionKind::Rithmic && RithmicStateOf(s) == RithmicConnection::Connecting;
    if (connecting) return {"Conectando…", StatusColours::Warning};
    return {"Desconectado", StatusColours::Bad};
}

std::string ConnectionStatusTexts::StatusText(const Connection& profile, const ConnectionsSnapshot& s, bool busy) {
    const bool rithmic = profile.Kind == ConnectionKind::Rithmic;
    // Comes before the connected test, so a running attempt hides both the account line and the
    // last error.
    if (busy) return rithmic ? "Conectando con Rithmic…" : "Conectando con el Gateway…";
    if (IsConnected(profile, s)) {
        if (rithmic) {
            const auto& identity = s.Rithmic->Identity;
            // Without an identity the account stays empty and the line says "REAL": only a
            // confirmed paper account is called a simulation.
            return "Conectada · cuenta " + (identity ? identity->AccountId : std::string()) + " (" +
                   (identity && identity->IsPaper() ? "simulación" : "REAL") + ") · system " + s.Rithmic->SystemName;
        }
        if (s.Ibkr.LinkToBrokerUp) return "Conectada · cuenta " + s.Ibkr.Account;
        return "Conectada al Gateway, pero sin conexión con IBKR (cuenta " + s.Ibkr.Account + ")";
    }
    const std::string& error = rithmic ? (s.Rithmic ? s.Rithmic->LastError : std::string()) : s.Ibkr.LastError;
    return error.empty() ? "Desconectada" : error;
}

std::string ConnectionStatusTexts::MessageLog(const Connection& profile, const ConnectionsSnapshot& s) {
    static const std::vector<std::string> none;
    const std::vector<std::string>& messages = profile.Kind == ConnectionKind::Rithmic
                                                   ? (s.Rithmic ? s.Rithmic->RecentMessages : none)
                                                   : s.Ibkr.RecentMessages;
    // With 9 messages first is 3 and the last six, 3 to 8, are joined; with 4 it is 0 and all are.
    // The size test also keeps the unsigned subtraction from wrapping.
    const std::size_t first = messages.size() > LoggedMessages ? messages.size() - LoggedMessages : 0;
    std::string log;
    for (std::size_t i = first; i < messages.size(); ++i) {
        if (i > first) log += '\n';
        log += messages[i];
    }
    return log;
}

std::string ConnectionStatusTexts::NewName(ConnectionKind kind, const std::vector<std::string>& stored) {
    const std::string base = kind == ConnectionKind::Rithmic ? "Rithmic" : "IBKR";
    const auto taken = [&](const std::string& name) {
        return std::any_of(stored.begin(), stored.end(), [&](const std::string& s) { return Text::EqualsIgnoreCase(s, name); });
    };
    if (!taken(base)) return base;
    // With "ibkr" and "IBKR 2" stored, the base and 2 are taken and "IBKR 3" is returned. The loop
    // ends because the stored list is finite.
    for (int n = 2;; ++n)
        if (std::string name = base + " " + std::to_string(n); !taken(name)) return name;
}

ColouredText ConnectionStatusTexts::LivePortLine(std::int32_t port) {
    // The settings object is built only to ask its own rule which ports are live.
    if (ibkr::TwsConnectionSettings{.Port = port}.IsLivePort())
        return {"Puerto de cuenta REAL: las órdenes que envíes serán reales.", StatusColours::Bad};
    return {"Puerto de cuenta simulada (paper).", StatusColours::Muted};
}

}  // namespace vc::app::connections
