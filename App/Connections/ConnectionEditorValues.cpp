/*
 * Turns a stored profile into the editor's box values and the edited boxes back into a profile. A
 * new profile starts at Template, and new and stored ones alike pass through Of to reach the
 * boxes; Read then builds a fresh profile from them. Nothing is kept between calls, so the one
 * thing Read needs from the stored profile, its password, comes in as a parameter.
 */
#include "App/Connections/ConnectionEditorValues.h"

#include <charconv>

#include "Core/Common/Text.h"
#include "Core/Connections/RithmicGateways.h"

namespace vc::app::connections {

using core::common::Text;
using core::connections::Connection;
using core::connections::ConnectionKind;
using core::connections::RithmicGateways;

Connection ConnectionEditorValues::Template(ConnectionKind kind, std::string name) {
    Connection c;
    c.Name = std::move(name);
    c.Kind = kind;
    if (kind == ConnectionKind::Rithmic) {
        c.RithmicGatewayName = std::string(RithmicGateways::DefaultName);
        c.RithmicUrl = std::string(RithmicGateways::UrlOf(RithmicGateways::DefaultName).value_or(""));
    } else {
        c.Host = "localhost";
        c.Port = 4002;
    }
    return c;
}

ConnectionEditorValues ConnectionEditorValues::Of(const Connection& profile, const ibkr::TwsConnectionSettings& current) {
    ConnectionEditorValues v;
    v.Name = profile.Name;
    v.Host = profile.Host;
    // A profile with port 0 shows the default 4002, so saving it untouched stores 4002.
    v.Port = profile.Port == 0 ? 4002 : profile.Port;
    v.ClientId = std::to_string(profile.ClientId.value_or(current.ClientId));
    v.Account = current.Account;
    v.Server = ServerChoiceOf(profile.RithmicGatewayName);
    v.Address = profile.RithmicUrl;
    v.System = profile.RithmicSystem;
    v.User = profile.RithmicUser;
    v.HasSavedPassword = !profile.Password.empty();
    v.AutoConnect = profile.AutoConnect;
    v.MarketDataProvider = profile.MarketDataProvider;
    return v;
}

std::string ConnectionEditorValues::ServerChoiceOf(std::string_view gatewayName) {
    return std::string(RithmicGateways::UrlOf(gatewayName) ? gatewayName : OtherServer);
}

std::int32_t ConnectionEditorValues::ClientIdOf(std::string_view box) {
    const std::string_view text = Text::Trim(box);
    std::int32_t value = 0;
    // Blank text and text that does not start with a number, such as "abc", both give 17; outer
    // blanks go first, so " 5 " gives 5.
    if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return EmptyClientId;
    return value;
}

Connection ConnectionEditorValues::Read(ConnectionKind kind, const std::optional<Connection>& editing) const {
    // Only the fields of the given kind are filled. Account is not read: the dialog passes it
    // straight to the connection.
    Connection c;
    c.Name = std::string(Text::Trim(Name));
    c.Kind = kind;
    c.AutoConnect = AutoConnect;
    c.MarketDataProvider = MarketDataProvider;
    if (kind == ConnectionKind::Rithmic) {
        // A choice without a table address is stored as an empty name, leaving the typed address
        // to tell the server.
        c.RithmicGatewayName = RithmicGateways::UrlOf(Server) ? Server : std::string();
        c.RithmicUrl = std::string(Text::Trim(Address));
        c.RithmicSystem = std::string(Text::Trim(System));
        c.RithmicUser = std::string(Text::Trim(User));
        c.Password = !Password.empty() ? Password : editing ? editing->Password : std::string();
    } else if (kind == ConnectionKind::Ibkr) {
        c.Host = std::string(Text::Trim(Host));
        c.Port = Port;
        if (!Text::IsBlank(ClientId)) c.ClientId = ClientIdOf(ClientId);
    }
    return c;
}

}  // namespace vc::app::connections
