#pragma once
// Colour texts of settings and palettes: "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB" in hex, the
// "#" optional.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vc::core::rendering {

class ColorText {
public:
    static constexpr std::uint32_t Magenta = 0xFFFF00FFu;  // what an unusable colour text shows

    // 0xAARRGGBB; the forms without alpha are opaque. None for anything else.
    static std::optional<std::uint32_t> Parse(std::string_view text) noexcept;
};

}  // namespace vc::core::rendering
