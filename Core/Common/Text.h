#pragma once
// Small helpers for UTF-8 text: white-space trimming as the Parts mean it (ASCII white space and
// the Unicode space separators) and letter-case-insensitive comparison of ASCII words.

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
};

}  // namespace vc::core::common
