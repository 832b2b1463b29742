#pragma once

#include <string>
#include <string_view>

namespace vc::core::updates {

struct UpdateChannels {
    static constexpr std::string_view Stable = "stable";
    static constexpr std::string_view Beta = "beta";

    // "beta" when the trimmed text is "beta" in any letter case; otherwise "stable".
    static std::string Normalize(std::string_view text);
};

}  // namespace vc::core::updates
