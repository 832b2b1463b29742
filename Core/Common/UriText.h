#pragma once

#include <string>
#include <string_view>

namespace vc::core::common {

class UriText {
public:
    // The bytes as URI data: unreserved characters (letters, digits, "-", ".", "_", "~") kept,
    // every other byte as "%XX" with upper-case hex.
    static std::string EscapeData(std::string_view text);
};

}  // namespace vc::core::common
