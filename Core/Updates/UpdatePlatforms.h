#pragma once

#include <string>
#include <string_view>

namespace vc::core::updates {

struct UpdatePlatforms {
    static constexpr std::string_view CurrentFolder = "linux";

    // The base without its trailing "/", then "/" and the folder without "/" at either end; the
    // base alone when the folder is empty.
    static std::string UrlIn(std::string_view baseAddress, std::string_view platformFolder);
};

}  // namespace vc::core::updates
