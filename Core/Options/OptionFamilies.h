#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "Core/Options/OptionFamily.h"

namespace vc::core::options {

class OptionFamilies {
public:
    // Among the families on the preferred exchange (all of them when none is), the first of the
    // preferred trading class, else the one with the most expiries (the earliest of equals); both
    // names compared ignoring letter case. None without families.
    static std::optional<OptionFamily> Pick(std::span<const OptionFamily> families, std::string_view exchange,
                                            std::string_view tradingClass);
};

}  // namespace vc::core::options
