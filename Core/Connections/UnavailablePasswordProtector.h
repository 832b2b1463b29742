#pragma once
// The protector of a system that cannot keep secrets: passwords are never stored.

#include "Core/Connections/IPasswordProtector.h"

namespace vc::core::connections {

class UnavailablePasswordProtector final : public IPasswordProtector {
public:
    std::string Protect(std::string_view clearText) override;
    std::string Unprotect(std::string_view storedText) override;
};

}  // namespace vc::core::connections
