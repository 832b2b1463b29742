#pragma once
// The texts of a connection kind: its JSON text ("ibkr", "rithmic", "simulated") and its label.

#include <string_view>

#include "Core/Connections/ConnectionKind.h"

namespace vc::core::connections {

class ConnectionKinds {
public:
    static std::string_view ToJson(ConnectionKind kind) noexcept;
    static std::string_view Label(ConnectionKind kind) noexcept;
    // Exactly one of the JSON texts (letter case matters); otherwise a FormatError
    // "Tipo de conexión desconocido: <text>".
    static ConnectionKind Parse(std::string_view text);
};

}  // namespace vc::core::connections
