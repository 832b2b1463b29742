#pragma once

#include "Core/Common/Errors.h"

namespace vc::ibkr {

// A text from the gateway (a date, a time) that is not in the form it must have.
class TwsFormatError : public core::common::Error {
public:
    using Error::Error;
};

}  // namespace vc::ibkr
