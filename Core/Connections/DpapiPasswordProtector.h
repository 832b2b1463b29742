#pragma once
// The Windows protector (the operating system's user-scoped data protection). Elsewhere it refuses
// both operations, and ForThisSystem gives the protector this system has: on Linux the user's
// keyring (KeyringPasswordProtector) when the Secret Service answers, else an
// UnavailablePasswordProtector, with which passwords are not stored.

#include <memory>

#include "Core/Connections/IPasswordProtector.h"

namespace vc::core::connections {

class DpapiPasswordProtector final : public IPasswordProtector {
public:
    std::string Protect(std::string_view clearText) override;
    std::string Unprotect(std::string_view storedText) override;

    static std::shared_ptr<IPasswordProtector> ForThisSystem();
};

}  // namespace vc::core::connections
