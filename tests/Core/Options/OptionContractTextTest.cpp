/*
 * Checks the parsers that turn contract text into a right, an expiry date and a multiplier. The
 * two TryParse functions report success and also write their output on failure, so callers never
 * keep an old value. ParseMultiplier has no failure result and falls back to 100.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Core/Options/OptionContractText.h"

using vc::core::options::OptionContractText;
using vc::core::options::OptionRight;
using namespace std::chrono;

namespace {

TEST(OptionContractTextTest, TryParseRight) {
    struct Case {
        std::string text;
        bool parsed;
        OptionRight right;
    };
    const Case cases[] = {
        {"  call ", true, OptionRight::Call}, {"C", true, OptionRight::Call},  {"p", true, OptionRight::Put},
        {"PUT", true, OptionRight::Put},      {"\tPut\n", true, OptionRight::Put}, {"Puts", false, OptionRight::Call},
        {"", false, OptionRight::Call},       {"   ", false, OptionRight::Call},  {"CALLS", false, OptionRight::Call},
    };
    for (const Case& c : cases) {
        // Starts as Put so that the refused rows, which expect Call, prove the output is
        // overwritten on failure.
        OptionRight right = OptionRight::Put;
        EXPECT_EQ(OptionContractText::TryParseRight(c.text, right), c.parsed) << c.text;
        EXPECT_EQ(right, c.right) << c.text;
    }
}

TEST(OptionContractTextTest, TryParseExpiry) {
    struct Case {
        std::string text;
        bool parsed;
        year_month_day date;
    };
    // The date written when parsing fails; the loop starts from a different date to show that it
    // really is written.
    const year_month_day none = year{1} / January / 1;
    // The first eight characters must be digits that form a real date, so 29 February passes in
    // 2024 and fails in 2023. Leading blanks are not trimmed here, unlike in TryParseRight.
    const Case cases[] = {
        {"20251219", true, 2025y / December / 19},
        {"20251219 16:00:00 US/Eastern", true, 2025y / December / 19},  // only the first 8 are read
        {"20240229", true, 2024y / February / 29},
        {"2025121", false, none},
        {"2025-12-19", false, none},
        {"20251319", false, none},
        {"20230229", false, none},
        {"00001219", false, none},
        {"2025121x", false, none},
        {" 20251219", false, none},
        {"", false, none},
    };
    for (const Case& c : cases) {
        year_month_day date = 2000y / May / 5;
        EXPECT_EQ(OptionContractText::TryParseExpiry(c.text, date), c.parsed) << c.text;
        EXPECT_EQ(date, c.date) << c.text;
    }
}

TEST(OptionContractTextTest, ParseMultiplier) {
    struct Case {
        std::string text;
        double multiplier;
    };
    // Only a positive, finite number that fills the whole trimmed text is taken. "1,000" therefore
    // gives 100, neither 1000 nor 1, and "1e400" falls back because it overflows a double.
    const Case cases[] = {
        {"50", 50},    {" 50 ", 50},     {"+50", 50},       {"2.5", 2.5},  {"5e1", 50},      {".5", 0.5},
        {"1,000", 100}, {"0", 100},      {"-5", 100},       {"", 100},     {"abc", 100},     {"NaN", 100},
        {"Infinity", 100}, {"inf", 100}, {"1e400", 100},    {"--5", 100},  {"+-5", 100},     {"5e", 100},
        {"0x10", 100},
    };
    for (const Case& c : cases) EXPECT_EQ(OptionContractText::ParseMultiplier(c.text), c.multiplier) << c.text;
}

}  // namespace
