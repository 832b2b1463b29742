#pragma once
// The values of the connections dialog's profile editor, as plain text: filled from a profile
// (and the Interactive Brokers connection's settings), and read back into a profile.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Connections/Connection.h"
#include "Ibkr/TwsConnectionSettings.h"

namespace vc::app::connections {

struct ConnectionEditorValues {
    static constexpr std::string_view OtherServer = "Otro";
    // What an empty "Client ID" box connects with.
    static constexpr std::int32_t EmptyClientId = 17;

    std::string Name;
    std::string Host;
    std::int32_t Port = 4002;
    std::string ClientId;  // the box's text; may be empty
    std::string Account;
    std::string Server;  // a name of the Rithmic gateway table, or OtherServer
    std::string Address;
    std::string System;
    std::string User;
    std::string Password;  // typed; empty keeps the saved one
    bool HasSavedPassword = false;
    bool AutoConnect = false;
    bool MarketDataProvider = false;

    // A new profile of the kind: Interactive Brokers on this machine's port 4002, or Rithmic on the
    // default gateway with its address; nothing else set.
    static core::connections::Connection Template(core::connections::ConnectionKind kind, std::string name);
    // The editor's values for a profile: the profile's own client id (else the connection's), the
    // account from the connection's settings.
    static ConnectionEditorValues Of(const core::connections::Connection& profile,
                                     const ibkr::TwsConnectionSettings& current);
    // The gateway table's name of the profile's server, else OtherServer.
    static std::string ServerChoiceOf(std::string_view gatewayName);
    // The box's number; EmptyClientId for an empty box.
    static std::int32_t ClientIdOf(std::string_view box);

    // The profile the editor describes; `editing` is the stored profile being edited (none for a
    // new one), whose saved password stays when none was typed. An empty "Client ID" box leaves
    // the profile without a client id of its own.
    core::connections::Connection Read(core::connections::ConnectionKind kind,
                                       const std::optional<core::connections::Connection>& editing) const;
};

}  // namespace vc::app::connections
