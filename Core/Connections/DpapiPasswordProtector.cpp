/*
 * Both operations throw whatever the text, while ForThisSystem tries the keyring first and falls
 * back to a protector that refuses, so its caller gets an object to use either way.
 */
#include "Core/Connections/DpapiPasswordProtector.h"

#include "Core/Common/AppLog.h"
#include "Core/Connections/KeyringPasswordProtector.h"
#include "Core/Connections/ProtectionUnavailableException.h"
#include "Core/Connections/UnavailablePasswordProtector.h"

namespace vc::core::connections {

std::string DpapiPasswordProtector::Protect(std::string_view) {
    throw ProtectionUnavailableException("DPAPI solo existe en Windows");
}

std::string DpapiPasswordProtector::Unprotect(std::string_view) {
    throw ProtectionUnavailableException("DPAPI solo existe en Windows");
}

std::shared_ptr<IPasswordProtector> DpapiPasswordProtector::ForThisSystem() {
    // Any exception from Open, whatever its type, counts as no keyring; a failure here costs
    // stored passwords but does not reach the caller.
    try {
        return KeyringPasswordProtector::Open();
    } catch (...) {
        common::AppLog::Warning("No hay llavero del sistema disponible; las contraseñas de las conexiones no se "
                                "guardarán",
                                std::current_exception());
        return std::make_shared<UnavailablePasswordProtector>();
    }
}

}  // namespace vc::core::connections
