/*
 * Checks connection profiles and works out which Interactive Brokers client ids can live side by
 * side. Validate collects problems as messages without throwing, and ThrowIfInvalid turns a
 * non-empty list into one exception. The client id methods rest on ClientIdsCollide, after
 * ClientIdOf has filled in the saved id for profiles without their own. No state is kept between
 * calls.
 */
#include "Core/Connections/ConnectionRules.h"

#include <cstdlib>

#include <fmt/format.h>

#include "Core/Common/Errors.h"
#include "Core/Connections/ArgumentError.h"
#include "Core/Common/Text.h"

namespace vc::core::connections {

using common::Text;

std::vector<std::string> ConnectionRules::Validate(const Connection& profile,
                                                   std::span<const std::string> existingNames) {
    std::vector<std::string> messages;
    // This trims a view for the checks only; the profile keeps its blanks, so whoever stores it
    // must trim the name again.
    const std::string_view name = Text::Trim(profile.Name);
    if (name.empty()) {
        messages.emplace_back("Falta el nombre de la conexión.");
    } else {
        bool taken = false;
        for (const std::string& existing : existingNames)
            if (Text::EqualsIgnoreCase(Text::Trim(existing), name)) taken = true;
        // One name message at most: a taken name hides the reserved-name one.
        if (taken)
            messages.push_back("Ya existe una conexión llamada «" + std::string(name) + "».");
        else if (Text::EqualsIgnoreCase(name, SimulatedName))
            messages.emplace_back("«Simulado» es un nombre reservado.");
    }
    // Only the fields of the profile's own kind are checked, so a Rithmic profile may carry port
    // 0.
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
            // Unlike the fields above, the password is not trimmed: blanks count as part of it.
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

bool ConnectionRules::ClientIdsCollide(std::int32_t a, std::int32_t b) noexcept {
    // Widened before subtracting, since the distance between two 32-bit ids can exceed 32 bits.
    // With a span of 6, ids 10 and 15 collide (distance 5) while 10 and 16 do not.
    return std::llabs(static_cast<long long>(a) - b) < ClientIdSpan;
}

std::int32_t ConnectionRules::ClientIdOf(const Connection& profile, std::int32_t savedClientId) noexcept {
    return profile.ClientId.value_or(savedClientId);
}

std::vector<std::string> ConnectionRules::ClientIdClashes(std::span<const Connection> profiles,
                                                          std::int32_t savedClientId) {
    std::vector<std::string> clashes;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        if (profiles[i].Kind != ConnectionKind::Ibkr) continue;
        // Starting at i + 1 reports each pair once. Ids 1, 4 and 8 give two sentences, for 1 with
        // 4 and 4 with 8; 1 and 8 are 7 apart.
        for (std::size_t j = i + 1; j < profiles.size(); ++j) {
            if (profiles[j].Kind != ConnectionKind::Ibkr) continue;
            // Two profiles without their own id both get the saved one here, and so are reported
            // as using the same id.
            const std::int32_t a = ClientIdOf(profiles[i], savedClientId);
            const std::int32_t b = ClientIdOf(profiles[j], savedClientId);
            if (!ClientIdsCollide(a, b)) continue;
            clashes.push_back(
                a == b ? fmt::format("«{}» y «{}» usan el mismo Client ID ({}).", profiles[i].Name, profiles[j].Name, a)
                       : fmt::format("«{}» (Client ID {}) y «{}» (Client ID {}) se solapan: cada conexión usa su Client ID "
                                     "y los {} siguientes.",
                                     profiles[i].Name, a, profiles[j].Name, b, ClientIdSpan - 1));
        }
    }
    return clashes;
}

std::int32_t ConnectionRules::FreeClientId(std::span<const Connection> profiles, std::int32_t savedClientId,
                                           const std::function<std::int32_t()>& draw) {
    const auto free = [&](std::int32_t id) {
        // The saved id is kept clear even when no profile uses it at present.
        if (ClientIdsCollide(id, savedClientId)) return false;
        for (const Connection& p : profiles)
            if (p.Kind == ConnectionKind::Ibkr && ClientIdsCollide(id, ClientIdOf(p, savedClientId))) return false;
        return true;
    };
    for (int attempt = 0; attempt < 1000; ++attempt)
        if (const std::int32_t id = draw(); free(id)) return id;
    // This search ends: a used id blocks the 5 ids on either side of it, so at most two multiples
    // of 10. A profile at 1005 blocks 1000 and 1010, and 1020 is tried next.
    std::int32_t id = 1000;
    while (!free(id)) id += 10;
    return id;
}

}  // namespace vc::core::connections
