#pragma once
// A status text with the colour it is shown in ("#rrggbb").

#include <string>
#include <string_view>

namespace vc::app::connections {

struct ColouredText {
    std::string Text;
    std::string_view Colour;

    bool operator==(const ColouredText&) const = default;
};

}  // namespace vc::app::connections
