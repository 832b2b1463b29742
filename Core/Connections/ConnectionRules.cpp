#include "Core/Connections/ConnectionRules.h"

#include "Core/Common/Errors.h"
#include "Core/Connections/ArgumentError.h"
#include "Core/Common/Text.h"

namespace vc::core::connections {

using common::Text;

std::vector<std::string> ConnectionRules::Validate(const Connection& profile,
                                                   std::span<const std::string> existingNames) {
    std::vector<std::string> messages;
    const std::string_view name = Text::Trim(profile.Name);
    if (name.empty()) {
        messages.emplace_back("Falta el nombre de la conexión.");
    } else {
        bool taken = false;
        for (const std::string& existing : existingNames)
            if (Text::EqualsIgnoreCase(Text::Trim(existing), name)) taken = true;
        if (taken)
            messages.push_back("Ya existe una conexión llamada «" + std::string(name) + "».");
        else if (Text::EqualsIgnoreCase(name, SimulatedName))
            messages.emplace_back("«Simulado» es un nombre reservado.");
    }
    switch (profile.Kind) {
        case ConnectionKind::Ibkr:
            if (Text::IsBlank(profile.Host)) messages.emplace_back("Falta la IP o el nombre del equipo donde está el Gateway.");
            if (profile.Port < 1 || profile.Port > 65535) messages.emplace_back("El puerto debe estar entre 1 y 65535.");
            break;
        case ConnectionKind::Rithmic: {
            const std::string_view url = Text::Trim(profile.RithmicUrl);
            if (url.empty())
                messages.emplace_back("Falta la dirección del servidor de Rithmic.");
            else if (url.size() < 6 || !Text::EqualsIgnoreCase(url.substr(0, 6), "wss://"))
                messages.emplace_back("La dirección del servidor de Rithmic debe empezar por wss://");
            if (Text::IsBlank(profile.RithmicSystem)) messages.emplace_back("Falta el nombre del sistema (System) de Rithmic.");
            if (Text::IsBlank(profile.RithmicUser)) messages.emplace_back("Falta el usuario de Rithmic.");
            if (profile.Password.empty()) messages.emplace_back("Falta la contraseña de Rithmic.");
            break;
        }
        case ConnectionKind::Simulated: messages.emplace_back("La conexión simulada no se puede editar."); break;
    }
    return messages;
}

void ConnectionRules::ThrowIfInvalid(const Connection& profile, std::span<const std::string> existingNames) {
    const std::vector<std::string> messages = Validate(profile, existingNames);
    if (messages.empty()) return;
    std::string text;
    for (const std::string& m : messages) {
        if (!text.empty()) text += ' ';
        text += m;
    }
    throw ArgumentError(text);
}

}  // namespace vc::core::connections
