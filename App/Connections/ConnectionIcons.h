/*
 * Constant path texts that the connections dialog hands to its buttons and section headings to be
 * drawn; nothing is computed here.
 */
#pragma once
// Outline icons of the connections dialog and the connection status bar (16-unit path texts).

#include <string_view>

namespace vc::app::connections {

struct ConnectionIcons {
    static constexpr std::string_view Plug = "M5.5,2 V5.5 M10.5,2 V5.5 M3.5,5.5 H12.5 V8.5 A4.5,4.5 0 0 1 3.5,8.5 Z M8,13 V15";
    // The outline of Plug plus a slash from lower left to upper right, so a change to Plug has to
    // be repeated here.
    static constexpr std::string_view Unplug =
        "M5.5,2 V5.5 M10.5,2 V5.5 M3.5,5.5 H12.5 V8.5 A4.5,4.5 0 0 1 3.5,8.5 Z M8,13 V15 M2,14 L14,2";
    static constexpr std::string_view Plus = "M8,3 V13 M3,8 H13";
    // The hub is two half arcs, because an arc that ends where it starts draws nothing.
    static constexpr std::string_view Gear =
        "M8,5.5 A2.5,2.5 0 1 0 8,10.5 A2.5,2.5 0 1 0 8,5.5 Z M8,1.5 V3.5 M8,12.5 V14.5 M1.5,8 H3.5 M12.5,8 H14.5 "
        "M3.4,3.4 L4.8,4.8 M11.2,11.2 L12.6,12.6 M3.4,12.6 L4.8,11.2 M11.2,4.8 L12.6,3.4";
    static constexpr std::string_view Trash = "M2.5,4.5 H13.5 M6,4.5 V2.5 H10 V4.5 M4,4.5 L4.8,13.5 H11.2 L12,4.5 M6.8,7 V11 M9.2,7 V11";
    static constexpr std::string_view Save =
        "M3,2.5 H11.5 L13.5,4.5 V13.5 H3 Z M5.5,2.5 V6 H10.5 V2.5 M5.5,13.5 V9.5 H10.5 V13.5";
    static constexpr std::string_view Person =
        "M8,2.5 A2.75,2.75 0 1 0 8,8 A2.75,2.75 0 1 0 8,2.5 Z M2.5,13.5 A5.5,4.5 0 0 1 13.5,13.5";
};

}  // namespace vc::app::connections
