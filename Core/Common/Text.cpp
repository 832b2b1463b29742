/*
 * Trims, compares, shortens and escapes UTF-8 text byte by byte, without decoding it into code
 * points. Trim and TrimEnd rest on SpaceAt and SpaceBefore, which recognise the encoded forms of
 * white space from either side. Trim, TrimEnd and Left return views into the caller's buffer,
 * which must outlive them; the other conversions return new strings.
 */
#include "Core/Common/Text.h"

#include <fmt/format.h>

namespace vc::core::common {

namespace {

// Length of the white-space character that starts at text[i], or 0.
size_t SpaceAt(std::string_view text, size_t i) noexcept {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    // Reads 0 past the end, so a sequence cut short at the end of the text matches no space and
    // nothing is read out of bounds.
    auto at = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;  // U+0085, U+00A0
    if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;    // U+1680
    if (c == 0xE2 && at(1) == 0x80) {
        const unsigned char d = at(2);
        if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000..200A, 2028, 2029, 202F
    }
    if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Length of the white-space character that ends at text[end - 1], or 0.
size_t SpaceBefore(std::string_view text, size_t end) noexcept {
    // Tries each possible start and accepts it only if the space found there ends exactly at
    // `end`. For "a" followed by C2 A0, length 1 sees a lone A0 and fails, and length 2 matches
    // U+00A0.
    for (size_t len = 1; len <= 3 && len <= end; ++len)
        if (SpaceAt(text, end - len) == len) return len;
    return 0;
}

// Bytes from 0x80 up pass unchanged, so multi-byte characters stay intact, but "Ñ" and "ñ" remain
// different.
char Lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string_view Text::TrimEnd(std::string_view text) noexcept {
    size_t end = text.size();
    while (end > 0) {
        const size_t n = SpaceBefore(text, end);
        if (n == 0) break;
        end -= n;
    }
    return text.substr(0, end);
}

std::string_view Text::Trim(std::string_view text) noexcept {
    size_t start = 0;
    while (start < text.size()) {
        const size_t n = SpaceAt(text, start);
        if (n == 0) break;
        start += n;
    }
    // For blank text `start` equals the size, which substr accepts, giving an empty view.
    return TrimEnd(text.substr(start));
}

bool Text::EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string Text::ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

std::string Text::ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Upper(c);
    return out;
}

std::string_view Text::Left(std::string_view text, std::size_t characters) noexcept {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a sequence
        // Tested only at the first byte of a character, so the cut falls between characters. "año"
        // with 2 stops at the "o", byte 3, and returns "añ".
        if (seen == characters) return text.substr(0, i);
        ++seen;
    }
    return text;
}

std::string Text::EscapeControlCharacters(std::string_view text) {
    // Length of the character at i that needs an escape (1 to 3 bytes), 0 when none does.
    auto escaped = [&](std::size_t i) -> std::size_t {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return 1;
        auto at = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
        if (c == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) return 2;                         // C1
        if (c == 0xE2 && at(1) == 0x80 && (at(2) == 0xA8 || at(2) == 0xA9)) return 3;  // U+2028, U+2029
        return 0;
    };
    // Text that needs no escape is copied whole here; otherwise the loop below resumes at the
    // first character to escape.
    std::size_t i = 0;
    while (i < text.size() && escaped(i) == 0) ++i;
    if (i == text.size()) return std::string(text);

    std::string out(text.substr(0, i));
    out.reserve(text.size() + 16);
    while (i < text.size()) {
        const std::size_t n = escaped(i);
        const auto c = static_cast<unsigned char>(text[i]);
        if (n == 0) {
            out += text[i++];
            continue;
        }
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (n == 1) out += fmt::format("\\x{:02X}", c);
        else if (n == 2) out += fmt::format("\\u{:04X}", static_cast<unsigned char>(text[i + 1]));
        else out += fmt::format("\\u{:04X}", 0x2000 + static_cast<unsigned char>(text[i + 2]) - 0x80);
        i += n;
    }
    return out;
}

}  // namespace vc::core::common
