#pragma once
// Values chosen when the program is built (CMake cache variables VC_MAKER and VC_WEB_PAGE).

#include <string_view>

namespace vc::core::common {

struct BuildSettings {
    static const std::string_view Maker;    // who makes the program
    static const std::string_view WebPage;  // the product's web page, an https address
};

}  // namespace vc::core::common
