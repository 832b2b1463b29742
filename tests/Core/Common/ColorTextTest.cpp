/*
 * Checks the reading of hexadecimal colours into a 32-bit value with alpha in the top byte, and
 * the replacement of the alpha within such a text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

#include "Core/Common/ColorText.h"

using vc::core::common::ColorText;

TEST(ColorText, Forms) {
    // Without alpha digits the colour is opaque, and short forms double each digit: "8abc" gives
    // 88 AA BB CC.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"#14171c", 0xFF14171Cu},
        {"14171C", 0xFF14171Cu},
        {"#D714171C", 0xD714171Cu},
        {"#abc", 0xFFAABBCCu},
        {"8abc", 0x88AABBCCu},
        {"#00000000", 0x00000000u},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#12345", std::nullopt},
        {"#1234567g", std::nullopt},
        {" #123456", std::nullopt},
        {"red", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ColorText::Parse(text), value) << text;
}

TEST(ColorText, WithAlphaKeepsTheColourDigitsAsWritten) {
    using Case = ColorText::HexCase;
    // The alpha is limited to 0 to 255, so 300 gives ff and -5 gives 00, while 40 is 28 in
    // hexadecimal. The letter case applies only to the new alpha digits: "08a9b1" with 200 in
    // upper case becomes "#C808a9b1".
    const std::tuple<const char*, int, Case, std::optional<std::string>> cases[] = {
        {"#ff089981", 40, Case::Lower, "#28089981"},
        {"#089981", 40, Case::Lower, "#28089981"},
        {"#FF08A9B1", 200, Case::Upper, "#C808A9B1"},
        {"08a9b1", 200, Case::Upper, "#C808a9b1"},
        {"#fff", 76, Case::Lower, "#4cffffff"},
        {"#8abc", 0, Case::Lower, "#00aabbcc"},
        {"#123456", 300, Case::Lower, "#ff123456"},
        {"#123456", -5, Case::Upper, "#00123456"},
        {"", 40, Case::Lower, std::nullopt},
        {"zz", 40, Case::Lower, std::nullopt},
        {"#12345", 40, Case::Lower, std::nullopt},
    };
    for (const auto& [text, alpha, alphaCase, expected] : cases)
        EXPECT_EQ(ColorText::WithAlpha(text, alpha, alphaCase), expected) << text << " " << alpha;
}
