#pragma once

namespace vc::core::settings {

// The two side panes beside a window's main chart.
enum class SidePane {
    Top = 0,
    Bottom = 1,
};

}  // namespace vc::core::settings
