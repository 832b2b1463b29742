#pragma once
// A message from the gateway that cannot be read (a number that does not parse, missing fields, a
// corrupt length). The message text is Spanish and names what was wrong.

#include "Core/Common/Errors.h"

namespace vc::ibkr {

class TwsReadError : public core::common::Error {
public:
    using Error::Error;
};

}  // namespace vc::ibkr
