#pragma once

#include <string>
#include <string_view>

namespace vc::core::connections {

// Turns a password into a text that may be stored, and back. Both raise a
// ProtectionUnavailableException when the system cannot protect secrets; Unprotect raises a
// FormatError or a CryptographicError for a text it cannot open.
class IPasswordProtector {
public:
    virtual ~IPasswordProtector() = default;
    virtual std::string Protect(std::string_view clearText) = 0;
    virtual std::string Unprotect(std::string_view storedText) = 0;
};

}  // namespace vc::core::connections
