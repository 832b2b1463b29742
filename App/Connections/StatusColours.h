#pragma once
// The status colours shared by the connections dialog and the connection status bar.

#include <string_view>

namespace vc::app::connections {

struct StatusColours {
    static constexpr std::string_view Good = "#3fb950";
    static constexpr std::string_view Warning = "#d29922";  // also "connecting"
    static constexpr std::string_view Bad = "#ff6b6b";
    static constexpr std::string_view Muted = "#808080";
    static constexpr std::string_view White = "#ffffff";
    static constexpr std::string_view RealBadge = "#b62324";
};

}  // namespace vc::app::connections
