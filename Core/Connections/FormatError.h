#pragma once

#include "Core/Common/Errors.h"

namespace vc::core::connections {

// A stored text without the form its reader expects (an unknown connection kind, a protected
// password of another form).
class FormatError : public common::Error {
public:
    using common::Error::Error;
};

}  // namespace vc::core::connections
