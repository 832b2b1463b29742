/*
 * Builds the one-line texts that stand for a connection profile, where ToString wraps the output
 * of Describe with the name and kind.
 */
#include "Core/Connections/Connection.h"

#include "Core/Connections/ConnectionKinds.h"

namespace vc::core::connections {

std::string Connection::Describe() const {
    switch (Kind) {
        case ConnectionKind::Ibkr: return Host + ":" + std::to_string(Port);
        case ConnectionKind::Rithmic:
            return (RithmicGatewayName.empty() ? RithmicUrl : RithmicGatewayName) + " / " + RithmicSystem + " / " +
                   RithmicUser;
        case ConnectionKind::Simulated: return "datos simulados";
    }
    // Reached only by a Kind value outside the enumerators; the text is then empty.
    return {};
}

std::string Connection::ToString() const {
    return Name + " (" + std::string(ConnectionKinds::ToJson(Kind)) + ") " + Describe();
}

}  // namespace vc::core::connections
