/*
 * Reads hex colour texts into 0xAARRGGBB numbers and rewrites them with another alpha; WithAlpha
 * leaves the checking to Parse and then works on the text itself.
 */
#include "Core/Common/ColorText.h"

namespace vc::core::common {

namespace {

int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::uint32_t> ColorText::Parse(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    const std::size_t n = text.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        // Digits enter from the right, so "#F80" grows through 0xFF and 0xFF88 to 0xFF8800, and
        // the opaque alpha then makes it 0xFFFF8800.
        value = (value << 4) | static_cast<std::uint32_t>(d);
        if (n <= 4) value = (value << 4) | static_cast<std::uint32_t>(d);  // short forms double each digit
    }
    if (n == 3 || n == 6) value |= 0xFF000000u;
    return value;
}

std::optional<std::string> ColorText::WithAlpha(std::string_view text, int alpha, HexCase alphaCase) {
    if (!Parse(text)) return std::nullopt;
    // Parse accepted the text, so it is not empty and front() is valid.
    if (text.front() == '#') text.remove_prefix(1);
    std::string rgb;
    if (text.size() >= 6) {
        // The last six digits leave out an old alpha: "80112233" gives "112233".
        rgb = text.substr(text.size() - 6);
    } else {
        for (char c : text.substr(text.size() - 3)) rgb.append(2, c);
    }
    const char* digits = alphaCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const int a = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    std::string out = "#";
    // Alpha 200 is 12 * 16 + 8, so the two digits are "C8" or "c8".
    out += digits[a >> 4];
    out += digits[a & 15];
    return out + rgb;
}

}  // namespace vc::core::common
