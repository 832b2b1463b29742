#pragma once

#include "Core/Common/Errors.h"

namespace vc::core::connections {

// A protected text that does not open: damaged, or sealed with another key.
class CryptographicError : public common::Error {
public:
    using common::Error::Error;
};

}  // namespace vc::core::connections
