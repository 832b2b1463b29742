#pragma once

#include "Core/Common/Errors.h"

namespace vc::core::connections {

// A profile that the store refuses; the message holds every reason.
class ArgumentError : public common::Error {
public:
    using common::Error::Error;
};

}  // namespace vc::core::connections
