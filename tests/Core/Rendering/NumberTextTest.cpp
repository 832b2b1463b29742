/*
 * Checks tables of numbers against the exact text NumberText gives them, plain or with a sign in
 * front.
 */
#include <gtest/gtest.h>

#include "Core/Rendering/NumberText.h"

using vc::core::rendering::NumberText;

TEST(NumberText, Plain) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {9999, "9999"}, {10000, "10000"}, {12.5, "12.5"}, {0.1, "0.1"}, {123456789, "123456789"},
        {-3, "-3"}, {1e21, "1E+21"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(NumberText::Plain(value), text) << value;
}

TEST(NumberText, Signed) {
    // The sign follows the rounded value: -0.004 rounds to zero at two decimals and reads +0,
    // while 1.239 becomes +1.24.
    const std::pair<double, const char*> cases[] = {
        {0, "+0"}, {8, "+8"}, {-12, "-12"}, {9999, "+9999"}, {-9999, "-9999"}, {10000, "+10000"}, {-10000, "-10000"},
        {-0.25, "-0.25"}, {-12.5, "-12.5"}, {0.004, "+0"}, {-0.004, "+0"}, {1.239, "+1.24"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(NumberText::Signed(value), text) << value;
}
