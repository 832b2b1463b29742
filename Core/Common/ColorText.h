#pragma once
// Colour texts of settings and palettes: "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB" in hex, the
// "#" optional.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vc::core::common {

class ColorText {
public:
    static constexpr std::uint32_t Magenta = 0xFFFF00FFu;  // what an unusable colour text shows

    // 0xAARRGGBB; the forms without alpha are opaque. None for anything else.
    static std::optional<std::uint32_t> Parse(std::string_view text) noexcept;

    enum class HexCase { Lower, Upper };

    // "#", alpha (clamped to 0–255) as two hex digits in the given case, then the colour's red,
    // green and blue digits as written (a short form's digits doubled). None when Parse fails.
    static std::optional<std::string> WithAlpha(std::string_view text, int alpha, HexCase alphaCase);
};

}  // namespace vc::core::common
