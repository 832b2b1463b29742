#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Copy/CopyGroup.h"

namespace vc::core::copy {

class CopyGroupRules {
public:
    // The first problem of the group (name, master, slaves, repeated account, multiplier), or none.
    static std::optional<std::string> Validate(const CopyGroup& group, std::int32_t maxMultiplier);
};

}  // namespace vc::core::copy
