#pragma once

#include "Core/Common/Errors.h"

namespace vc::core::gamma {

// A downloaded document that reads but cannot give levels (no usable price of the underlying).
class GammaDataError : public common::Error {
public:
    using Error::Error;
};

}  // namespace vc::core::gamma
