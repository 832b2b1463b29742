#pragma once

#include "Core/Common/Errors.h"

namespace vc::ibkr {

// The broker refused a historical-tick request for pacing; the message is the broker's text.
class TwsPacingException : public core::common::Error {
public:
    using Error::Error;
};

}  // namespace vc::ibkr
