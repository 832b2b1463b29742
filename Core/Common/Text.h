#pragma once
// Small helpers for UTF-8 text: white-space trimming (ASCII white space and the Unicode space
// separators), letter-case-insensitive comparison of ASCII words, and control characters escaped.

#include <string>
#include <string_view>

namespace vc::core::common {

class Text {
public:
    static std::string_view Trim(std::string_view text) noexcept;
    static std::string_view TrimEnd(std::string_view text) noexcept;
    static bool IsBlank(std::string_view text) noexcept { return Trim(text).empty(); }

    // Equality with ASCII letters compared without regard to case.
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept;
    static std::string ToLowerAscii(std::string_view text);
    static std::string ToUpperAscii(std::string_view text);
    // The first `characters` characters of UTF-8 text (whole sequences, never a split one); all of
    // it when shorter.
    static std::string_view Left(std::string_view text, std::size_t characters) noexcept;
    // The text on one line: CR, LF and tab as \r, \n and \t, every other control character
    // (C0, DEL, C1) and the line and paragraph separators U+2028 and U+2029 as \xNN or \uNNNN;
    // everything else as it is.
    static std::string EscapeControlCharacters(std::string_view text);
};

}  // namespace vc::core::common
