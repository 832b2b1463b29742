#pragma once

#include "Core/Common/Errors.h"

namespace vc::core::connections {

// The system cannot protect secrets (no keyring, or a platform without the protector's service).
class ProtectionUnavailableException : public common::Error {
public:
    using common::Error::Error;
};

}  // namespace vc::core::connections
