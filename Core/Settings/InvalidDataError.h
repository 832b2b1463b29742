#pragma once

#include "Core/Common/Errors.h"

namespace vc::core::settings {

// A file that is not what the operation reads (not JSON, not a settings bundle); its Spanish
// message is shown to the user.
class InvalidDataError : public common::Error {
public:
    using common::Error::Error;
};

}  // namespace vc::core::settings
