#pragma once

#include <string>

namespace vc::core::gamma {

// The gamma status line and whether it is a warning.
struct GammaStatus {
    std::string Text;
    bool IsWarning = false;

    bool operator==(const GammaStatus&) const = default;
};

}  // namespace vc::core::gamma
