#pragma once

#include "Core/Common/Errors.h"

namespace vc::core::updates {

// A manifest or a version text that breaks its format; the message says how, in Spanish.
class UpdateFormatError : public common::Error {
public:
    using Error::Error;
};

}  // namespace vc::core::updates
