/*
 * Checks how raw lists of expiry codes and strikes become sorted choices, and which option family
 * is picked for an exchange and trading class. FromAnswer builds a family with cleaned lists, Pick
 * selects among families, and Upcoming turns codes into dated choices with a day count. Family
 * equality depends on the identity of the lists, which the Pick test relies on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Core/Options/OptionExpiries.h"
#include "Core/Options/OptionFamilies.h"

using vc::core::options::ExpiryChoice;
using vc::core::options::OptionExpiries;
using vc::core::options::OptionFamilies;
using vc::core::options::OptionFamily;
using namespace std::chrono;

namespace {

// A fixed reference day keeps the day counts independent of the clock: 20 November less 17
// November is 3.
constexpr year_month_day Today = 2025y / November / 17;

TEST(OptionExpiriesTest, UpcomingKeepsDistinctFutureDatesInOrder) {
    // Only codes of exactly eight digits survive, so "20251219 16:00" is dropped here even though
    // its first eight characters are a date. The repeated 18 December appears once, and the 2024
    // date is already past.
    const std::vector<std::string> codes = {"20251218", "20251120", "20251218", "202512", "20241219",
                                            "20251219 16:00", "2025111x"};
    const std::vector<ExpiryChoice> expected = {
        {"20251120", 2025y / November / 20, 3},
        {"20251218", 2025y / December / 18, 31},
    };
    EXPECT_EQ(OptionExpiries::Upcoming(codes, Today), expected);
    EXPECT_TRUE(OptionExpiries::Upcoming(std::vector<std::string>{}, Today).empty());
}

TEST(OptionExpiriesTest, TheReferenceDayStaysWithZeroDays) {
    // An expiry on the reference day is kept with 0 days; the one from the day before is dropped.
    const std::vector<std::string> codes = {"20251117", "20251116"};
    const std::vector<ExpiryChoice> choices = OptionExpiries::Upcoming(codes, Today);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].DaysToExpiry, 0);
    EXPECT_EQ(choices[0].Label(), "17/11/25 \u00B7 0 d");
}

TEST(OptionExpiriesTest, Labels) {
    // Label prints the stored day count and does not work it out from the date, which is why 3 can
    // stand next to a date in 2026.
    EXPECT_EQ((ExpiryChoice{"20261218", 2026y / December / 18, 3}.Label()), "18/12/26 \u00B7 3 d");
    EXPECT_EQ((ExpiryChoice{"21050105", 2105y / January / 5, 28909}.Label()), "05/01/05 \u00B7 28909 d");
}

// A family on an exchange with a class and a number of expiry codes.
OptionFamily Family(std::string exchange, std::string tradingClass, int expiries) {
    std::vector<std::string> codes;
    // Counts up from 20261001, so the codes are real October dates as long as expiries is at most
    // 31.
    for (int i = 0; i < expiries; ++i) codes.push_back("2026" + std::to_string(1001 + i));
    return OptionFamily::FromAnswer(std::move(exchange), std::move(tradingClass), "100", std::move(codes), {100, 105});
}

TEST(OptionFamiliesTest, Pick) {
    const std::vector<OptionFamily> families = {
        Family("CBOE", "SPX", 12),       // 0
        Family("CBOE", "SPXW", 20),      // 1
        Family("SMART", "SPX", 12),      // 2
        Family("SMART", "SPXW", 12),     // 3
        Family("CBOE2", "XSP", 30),      // 4
    };
    struct Case {
        const char* exchange;
        const char* tradingClass;
        int expected;
    };
    // Pick first looks for exchange and class together, then for the class on any exchange, and
    // finally takes the family with the most expiries. That last step stays within the exchange if
    // it exists: CBOE with VIX gives family 1 with 20 expiries, not family 4 with 30.
    const Case cases[] = {
        {"cboe", "spxw", 1},   // both names ignore letter case
        {"SMART", "SPXW", 3},
        {"NOWHERE", "SPXW", 1},  // no such exchange: the class among all families
        {"CBOE", "VIX", 1},    // no such class: the most expiries
        {"SMART", "VIX", 2},   // 12 each: the earlier
        {"NOWHERE", "VIX", 4},
    };
    for (const Case& c : cases) {
        const auto picked = OptionFamilies::Pick(families, c.exchange, c.tradingClass);
        ASSERT_TRUE(picked) << c.exchange << " " << c.tradingClass;
        // Equality needs the same list objects, so this identifies the very family picked and not
        // just one with similar contents.
        EXPECT_EQ(*picked, families[static_cast<size_t>(c.expected)]) << c.exchange << " " << c.tradingClass;
    }
    EXPECT_FALSE(OptionFamilies::Pick(std::vector<OptionFamily>{}, "CBOE", "SPX"));
}

// Expiries are sorted; strikes are also stripped of duplicates and of values that are not
// positive, so the six given here leave three.
TEST(OptionFamilyTest, FromAnswerCleansTheListsAndReadsTheMultiplier) {
    const OptionFamily f = OptionFamily::FromAnswer("CBOE", "SPXW", " 50 ", {"20251219", "20251121", "20260116"},
                                                    {105, 0, 100, -5, 105, 110});
    EXPECT_EQ(f.Multiplier, 50);
    EXPECT_EQ(*f.Expirations, (std::vector<std::string>{"20251121", "20251219", "20260116"}));
    EXPECT_EQ(*f.Strikes, (std::vector<double>{100, 105, 110}));
    for (const char* text : {"1,000", "", "0", "-5", "nan"})
        EXPECT_EQ(OptionFamily::FromAnswer("CBOE", "SPXW", text, {}, {}).Multiplier, 100) << text;
}

// The lists are held through pointers and compared by address. Two answers with equal contents
// therefore differ, while a copy shares the lists and stays equal until another member changes.
TEST(OptionFamilyTest, ListsCompareByIdentity) {
    const OptionFamily a = OptionFamily::FromAnswer("CBOE", "SPXW", "100", {"20251219"}, {100});
    const OptionFamily b = OptionFamily::FromAnswer("CBOE", "SPXW", "100", {"20251219"}, {100});
    EXPECT_NE(a, b);
    EXPECT_EQ(a, OptionFamily(a));
    OptionFamily c = a;
    c.TradingClass = "SPX";
    EXPECT_NE(a, c);
}

}  // namespace
