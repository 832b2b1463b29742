#pragma once

#include <string_view>

namespace vc::core::macro {

class MacroImpact {
public:
    // The colour text of an event's impact: "High" red, "Medium" amber, "Holiday" blue, anything
    // else grey.
    static std::string_view ColorOf(std::string_view impact) noexcept;
};

}  // namespace vc::core::macro
