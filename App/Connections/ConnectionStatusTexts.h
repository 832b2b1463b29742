#pragma once
// The texts and colours of the connections dialog, computed from a snapshot of the two
// connection services: whether a profile is connected, whether an attempt runs, a row's state,
// the status line of the selected profile, its message log, the name of a new profile and the
// live-port line of the editor.

#include <cstdint>
#include <string>
#include <vector>

#include "App/Connections/ColouredText.h"
#include "App/Connections/ConnectionsSnapshot.h"
#include "Core/Connections/Connection.h"

namespace vc::app::connections {

class ConnectionStatusTexts {
public:
    static constexpr std::size_t LoggedMessages = 6;

    // Interactive Brokers: the service is connected to the profile's host (letter case ignored)
    // and port. Rithmic: the service is connected under the profile's exact name. Simulated: never.
    static bool IsConnected(const core::connections::Connection& profile, const ConnectionsSnapshot& s);
    // An attempt started by the dialog runs, or either service is connecting.
    static bool IsBusy(bool dialogBusy, const ConnectionsSnapshot& s);
    // The table's "Estado": "Conectado", "Conectando…" while the row's service connects, else
    // "Desconectado".
    static ColouredText RowState(const core::connections::Connection& profile, const ConnectionsSnapshot& s);
    // The status line of a profile.
    static std::string StatusText(const core::connections::Connection& profile, const ConnectionsSnapshot& s,
                                  bool busy);
    // The last LoggedMessages messages of the profile's service, joined by line feeds.
    static std::string MessageLog(const core::connections::Connection& profile, const ConnectionsSnapshot& s);
    // "IBKR" / "Rithmic", else the base, a blank and the first free number from 2 (names compared
    // without regard to case).
    static std::string NewName(core::connections::ConnectionKind kind, const std::vector<std::string>& stored);
    // The REAL warning on a live-account port, else the paper line.
    static ColouredText LivePortLine(std::int32_t port);
};

}  // namespace vc::app::connections
