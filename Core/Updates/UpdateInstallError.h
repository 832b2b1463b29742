#pragma once

#include "Core/Common/Errors.h"

namespace vc::core::updates {

// A staged release that cannot be installed; the message says why, in Spanish, for the user.
class UpdateInstallError : public common::Error {
public:
    using Error::Error;
};

}  // namespace vc::core::updates
