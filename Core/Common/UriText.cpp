/*
 * Percent-encodes text byte by byte, so a multi-byte character becomes several escapes: "é" (C3
 * A9) gives "%C3%A9".
 */
#include "Core/Common/UriText.h"

namespace vc::core::common {

std::string UriText::EscapeData(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because a negative char would give a negative index into Hex after the shift.
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += Hex[b >> 4];
            out += Hex[b & 0x0F];
        }
    }
    return out;
}

}  // namespace vc::core::common
