/*
 * Checks which texts NumberParse::Float accepts as a number and which give an empty optional.
 */
#include <gtest/gtest.h>

#include <optional>

#include "Core/Common/NumberParse.h"

using vc::core::common::NumberParse;

namespace {

TEST(NumberParseTest, Float) {
    // Outer blanks and one leading sign are allowed; group separators, hexadecimal, inf, nan and
    // trailing text are not. 1e999 is well formed but overflows a double, so it is refused too.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1500", 1500},     {" 1.5e3 ", 1500}, {"-12.5", -12.5}, {"+0.25", 0.25}, {".5", 0.5},  {"50", 50},
        {"1,200.5", {}},    {"", {}},          {"  ", {}},       {"--1", {}},     {"+-1", {}},  {"inf", {}},
        {"nan", {}},        {"1.5x", {}},      {"0x10", {}},     {"1 2", {}},     {"1e999", {}},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(NumberParse::Float(text), value) << text;
}

}  // namespace
