#pragma once
// Colour texts of settings and overlays: "#" and eight hexadecimal digits, alpha first. The chart
// also reads the shorter forms "#RGB", "#ARGB" and "#RRGGBB"; anything else draws opaque magenta.

#include <cstdint>
#include <string_view>

namespace vc::core::indicators {

class ColorText {
public:
    static constexpr std::uint32_t Magenta = 0xFFFF00FFu;

    // The colour as ARGB; Magenta for an empty or unreadable text.
    static std::uint32_t ToArgb(std::string_view text) noexcept;
};

}  // namespace vc::core::indicators
