/*
 * Runs a table of texts through the colour parser, which yields 0xAARRGGBB or nothing. Without
 * alpha digits the colour is opaque; short forms double each digit, so 8abc becomes 88AABBCC.
 */
#include <gtest/gtest.h>

#include <optional>

#include "Core/Rendering/ColorText.h"

using vc::core::rendering::ColorText;

TEST(ColorText, Forms) {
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
