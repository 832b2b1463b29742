#pragma once

#include "Core/Common/Errors.h"

namespace vc::core::updates {

// Staging the installer archive failed in a way the user must see; the message is the text to
// show. A lower failure that caused it travels nested (std::throw_with_nested).
class InstallerCopyException : public common::Error {
public:
    using Error::Error;
};

}  // namespace vc::core::updates
