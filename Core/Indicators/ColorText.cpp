/*
 * Reads a colour text by gathering its hexadecimal digits into one number, then lets the digit
 * count decide how that number becomes ARGB.
 */
#include "Core/Indicators/ColorText.h"

namespace vc::core::indicators {

namespace {

// Gives -1 for any other character, which ToArgb turns into Magenta.
int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::uint32_t ColorText::ToArgb(std::string_view text) noexcept {
    if (text.size() < 2 || text[0] != '#') return Magenta;
    const std::string_view digits = text.substr(1);
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return Magenta;
        // Beyond eight digits the first ones are shifted out, but the switch rejects such lengths.
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    // One digit per channel stands for the digit repeated.
    auto widen = [](std::uint32_t nibbles, int count) {
        std::uint32_t out = 0;
        for (int i = count - 1; i >= 0; --i) {
            const std::uint32_t n = (nibbles >> (4 * i)) & 0xFu;
            // Digit f becomes ff and 8 becomes 88, so "#f80" gives 0xFFFF8800.
            out = (out << 8) | (n << 4) | n;
        }
        return out;
    };
    switch (digits.size()) {
        case 3:
            return 0xFF000000u | widen(value, 3);
        case 4:
            // The first digit is the alpha: "#8f00" gives 0x88FF0000.
            return widen(value, 4);
        case 6:
            return 0xFF000000u | value;
        case 8:
            return value;
        default:
            return Magenta;
    }
}

}  // namespace vc::core::indicators
