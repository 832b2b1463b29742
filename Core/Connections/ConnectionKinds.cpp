/*
 * Gives each connection kind its stored text and its label, and turns stored text back into a kind
 * by comparing it with what ToJson gives.
 */
#include "Core/Connections/ConnectionKinds.h"

#include <string>

#include "Core/Common/Errors.h"
#include "Core/Connections/FormatError.h"

namespace vc::core::connections {

std::string_view ConnectionKinds::ToJson(ConnectionKind kind) noexcept {
    switch (kind) {
        case ConnectionKind::Ibkr: return "ibkr";
        case ConnectionKind::Rithmic: return "rithmic";
        case ConnectionKind::Simulated: return "simulated";
    }
    // A value outside the enumerators falls back to the Ibkr text, as in Label.
    return "ibkr";
}

std::string_view ConnectionKinds::Label(ConnectionKind kind) noexcept {
    switch (kind) {
        case ConnectionKind::Ibkr: return "Interactive Brokers";
        case ConnectionKind::Rithmic: return "Rithmic";
        case ConnectionKind::Simulated: return "Simulado";
    }
    return "Interactive Brokers";
}

ConnectionKind ConnectionKinds::Parse(std::string_view text) {
    // A new kind must join this list as well as the switches, or its own JSON text is refused
    // here.
    for (const ConnectionKind kind : {ConnectionKind::Ibkr, ConnectionKind::Rithmic, ConnectionKind::Simulated})
        if (ToJson(kind) == text) return kind;
    throw FormatError("Tipo de conexión desconocido: " + std::string(text));
}

}  // namespace vc::core::connections
