#pragma once
// Values chosen when the program is built (CMake cache variables VC_MAKER, VC_WEB_PAGE and
// VC_UPDATES_URL; the version is the project's).

#include <string_view>

namespace vc::core::common {

struct BuildSettings {
    static const std::string_view Maker;    // who makes the program
    static const std::string_view WebPage;  // the product's web page, an https address
    static const std::string_view Version;     // this program's version text
    static const std::string_view UpdatesUrl;  // the update server's base address
};

}  // namespace vc::core::common
