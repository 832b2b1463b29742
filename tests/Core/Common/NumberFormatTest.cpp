/*
 * Pins down how FormatNumber and FormatInteger turn a value and a pattern into text. Patterns are
 * either custom, with up to three sections for positive, negative and zero, or standard ones such
 * as N2, F0 and R. The culture is a separate argument that changes the separators and not the way
 * a pattern is written.
 */
#include <gtest/gtest.h>

#include "Core/Common/NumberFormat.h"

using vc::core::common::FormatInteger;
using vc::core::common::FormatNumber;
using vc::core::common::NumberCulture;

namespace {

struct Case {
    double value;
    const char* pattern;
    const char* expected;
};

// Rounding works on the shortest decimal digits and not on the binary value: 2.675 is stored
// slightly below that figure, yet gives 2.68. Sign and section are settled after rounding, so
// -0.001 loses its minus under 0.00 and -0.4 takes the zero section, giving +0. A carry may add a
// digit and a group, as 999.96 becoming 1,000.0. Infinity and NaN ignore the pattern.
TEST(NumberFormatTest, InvariantPatterns) {
    const Case cases[] = {
        // shortest round-trip digits, then halves away from zero
        {0.25, "0.################", "0.25"},
        {5, "0.################", "5"},
        {0.1, "0.################", "0.1"},
        {0.005, "0.################", "0.005"},
        {1e-17, "0.################", "0"},
        {1e-16, "0.################", "0.0000000000000001"},
        {6800.25, "0.00", "6800.25"},
        {2.675, "0.00", "2.68"},
        {0.125, "0.00", "0.13"},
        {-0.125, "0.00", "-0.13"},
        {-0.001, "0.00", "0.00"},
        {0.05, "0.0", "0.1"},
        {-0.05, "0.0", "-0.1"},
        {12.0, "0.0", "12.0"},
        {9.96, "0.0", "10.0"},
        {999.96, "#,##0.0", "1,000.0"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {0.5, "#", "1"},
        {0.4, "#", ""},
        {3, "+0;-0;+0", "+3"},
        {-3, "+0;-0;+0", "-3"},
        {0, "+0;-0;+0", "+0"},
        {-0.4, "+0;-0;+0", "+0"},
        {2.5, "+0.0;-0.0;+0.0", "+2.5"},
        {-2.54, "+0.0;-0.0;+0.0", "-2.5"},
        {0.1234, "0.0%", "12.3%"},
        {7, "0' pts'", "7 pts"},
        {42, "000", "042"},
        // standard formats
        {1234.5, "N2", "1,234.50"},
        {-1234.565, "N2", "-1,234.57"},
        {0.004, "N2", "0.00"},
        {1234.5, "F0", "1235"},
        {2.5, "F0", "3"},
        {60.120000000000005, "R", "60.120000000000005"},
        {0.1, "G", "0.1"},
        {-1.5, "", "-1.5"},
        {1e15, "R", "1E+15"},
        {123456789012345.0, "R", "123456789012345"},
        {0.00001, "R", "1E-05"},
        {0.0001, "R", "0.0001"},
        {1.0 / 0.0, "0.00", "Infinity"},
        {-1.0 / 0.0, "R", "-Infinity"},
        {0.0 / 0.0, "0.################", "NaN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.pattern), c.expected) << c.value << " with \"" << c.pattern << "\"";
}

TEST(NumberFormatTest, SpanishCultureSwapsSeparators) {
    EXPECT_EQ(FormatNumber(1234567.891, "#,##0.00", NumberCulture::Spanish), "1.234.567,89");
    EXPECT_EQ(FormatNumber(5012.25, "N2", NumberCulture::Spanish), "5.012,25");
    EXPECT_EQ(FormatNumber(0.5, "R", NumberCulture::Spanish), "0,5");
}

// 9007199254740993 is 2^53 + 1, which no double can hold; passing through one would print a last
// digit of 2. Integers therefore need a path of their own.
TEST(NumberFormatTest, IntegersFormatExactly) {
    EXPECT_EQ(FormatInteger(9007199254740993LL, "0"), "9007199254740993");
    EXPECT_EQ(FormatInteger(-1234567, "N0"), "-1,234,567");
    EXPECT_EQ(FormatInteger(0, "+0;-0;+0"), "+0");
    EXPECT_EQ(FormatInteger(-42, "+0;-0;+0"), "-42");
}

}  // namespace
