/*
 * Derives a variant of a login for another system and renders a login as text without its
 * password.
 */
#include "Rithmic/RithmicCredentials.h"

namespace vc::rithmic {

RithmicCredentials RithmicCredentials::WithSystemName(std::string systemName) const {
    RithmicCredentials copy = *this;
    copy.SystemName = std::move(systemName);
    return copy;
}

std::string RithmicCredentials::ToString() const {
    // The mask is a constant, so the text shows neither the password's length nor whether one is
    // set.
    return "RithmicCredentials { Url = " + Url + ", SystemName = " + SystemName + ", User = " + User +
           ", Password = " + std::string(PasswordMask) + ", AppName = " + AppName + ", AppVersion = " + AppVersion +
           " }";
}

}  // namespace vc::rithmic
