/*
 * Both operations ignore their text and throw, so a caller learns that nothing can be sealed or
 * opened on the first call, not at construction.
 */
#include "Core/Connections/UnavailablePasswordProtector.h"

#include "Core/Connections/ProtectionUnavailableException.h"

namespace vc::core::connections {

std::string UnavailablePasswordProtector::Protect(std::string_view) {
    throw ProtectionUnavailableException("No hay llavero del sistema para guardarla cifrada");
}

std::string UnavailablePasswordProtector::Unprotect(std::string_view) {
    throw ProtectionUnavailableException("No hay cifrado disponible en este sistema");
}

}  // namespace vc::core::connections
