/*
 * Pins the policies that derive history lengths and companion timeframes from a main timeframe.
 * The tests push literal tables through static functions and share no state, so one can change
 * without touching another. Timeframes are compared by address, which means the policies must hand
 * back pointers to the Timeframes objects themselves and not to copies.
 */
#include <gtest/gtest.h>

#include "Core/Market/HistoryDaysChoices.h"
#include "Core/Market/LowerTimeframe.h"
#include "Core/Market/SideTimeframes.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::market;

namespace {

// The expected figures fit one rule: the fewest whole days that hold 200 candles, capped by the
// days asked for and never below 1. H4 has 6 candles a day, 200 / 6 = 33.3, so 365 days shrink to
// 34 while 30 stay 30.
TEST(TimeframePoliciesTest, QuickHistoryDays) {
    struct Case {
        const Timeframe* tf;
        int days, expected;
    };
    const Case cases[] = {{&Timeframes::M1, 5, 1},   {&Timeframes::M5, 10, 1},     {&Timeframes::M15, 30, 3},
                          {&Timeframes::H1, 90, 9},  {&Timeframes::H4, 365, 34},   {&Timeframes::D1, 1460, 200},
                          {&Timeframes::D1, 100, 100}, {&Timeframes::H4, 30, 30},  {&Timeframes::M1, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Timeframes::QuickHistoryDays(*c.tf, c.days), c.expected) << c.tf->Code << " " << c.days;
}

// Multiples of 30 read as months only from 90 on, so 60 stays in days. From 365 up the count is
// rounded to whole years: 547 / 365 = 1.499 gives 1, 548 / 365 = 1.501 gives 2.
TEST(TimeframePoliciesTest, DescribeHistoryDays) {
    const std::pair<int, const char*> cases[] = {
        {1, "1 día"},      {5, "5 días"},     {60, "60 días"},  {90, "3 meses"}, {100, "100 días"},
        {180, "6 meses"},  {360, "12 meses"}, {365, "1 año"},   {547, "1 año"},  {548, "2 años"},
        {730, "2 años"},   {3650, "10 años"}, {75, "75 días"}};
    for (const auto& [days, text] : cases) EXPECT_EQ(Timeframes::DescribeHistoryDays(days), text) << days;
}

TEST(TimeframePoliciesTest, HistoryDaysChoices) {
    // A current value that is not on the menu is inserted in its sorted place; one already there,
    // like 10 below, is not repeated.
    EXPECT_EQ(HistoryDaysChoices::For(Timeframes::M5, 7), (std::vector<int>{1, 2, 5, 7, 10, 20}));
    EXPECT_EQ(HistoryDaysChoices::For(Timeframes::M5, 10), (std::vector<int>{1, 2, 5, 10, 20}));
    // Out of range, Effective falls back to 10 for M5, while Clamp moves to the nearest bound:
    // 4000 becomes 10 here and 3650 there.
    EXPECT_EQ(HistoryDaysChoices::Effective(Timeframes::M5, 0), 10);
    EXPECT_EQ(HistoryDaysChoices::Effective(Timeframes::M5, 4000), 10);
    EXPECT_EQ(HistoryDaysChoices::Effective(Timeframes::M5, 3650), 3650);
    EXPECT_EQ(HistoryDaysChoices::Clamp(4000), 3650);
    EXPECT_EQ(HistoryDaysChoices::Clamp(-3), 1);
    EXPECT_EQ(HistoryDaysChoices::Clamp(0), 1);
    EXPECT_EQ(HistoryDaysChoices::Clamp(45), 45);
}

// The two results may be equal, as from H1 up, and for W1 they are shorter than the main
// timeframe, so callers cannot count on two distinct or longer ones.
TEST(TimeframePoliciesTest, SideTimeframes) {
    struct Case {
        const Timeframe* main;
        const Timeframe* first;
        const Timeframe* second;
    };
    const Case cases[] = {
        {&Timeframes::M1, &Timeframes::M15, &Timeframes::H4}, {&Timeframes::M2, &Timeframes::M15, &Timeframes::H4},
        {&Timeframes::M3, &Timeframes::M15, &Timeframes::H4}, {&Timeframes::M5, &Timeframes::H1, &Timeframes::D1},
        {&Timeframes::M10, &Timeframes::H1, &Timeframes::D1}, {&Timeframes::M15, &Timeframes::H4, &Timeframes::D1},
        {&Timeframes::M30, &Timeframes::H4, &Timeframes::D1}, {&Timeframes::H1, &Timeframes::D1, &Timeframes::D1},
        {&Timeframes::H4, &Timeframes::D1, &Timeframes::D1},  {&Timeframes::H8, &Timeframes::D1, &Timeframes::D1},
        {&Timeframes::D1, &Timeframes::D1, &Timeframes::D1},  {&Timeframes::W1, &Timeframes::D1, &Timeframes::D1},
    };
    for (const auto& c : cases) {
        const auto side = SideTimeframes::For(*c.main);
        EXPECT_EQ(side[0], c.first) << c.main->Code;
        EXPECT_EQ(side[1], c.second) << c.main->Code;
    }
}

// The answer is not simply the previous table entry: M5 skips to M1, H1 to M15 and D1 to H4. M1
// has none and yields null, which callers must check.
TEST(TimeframePoliciesTest, LowerTimeframe) {
    const std::pair<const Timeframe*, const Timeframe*> cases[] = {
        {&Timeframes::M1, nullptr},          {&Timeframes::M2, &Timeframes::M1},  {&Timeframes::M3, &Timeframes::M1},
        {&Timeframes::M5, &Timeframes::M1},  {&Timeframes::M10, &Timeframes::M5}, {&Timeframes::M15, &Timeframes::M5},
        {&Timeframes::M30, &Timeframes::M15}, {&Timeframes::H1, &Timeframes::M15}, {&Timeframes::H4, &Timeframes::H1},
        {&Timeframes::H8, &Timeframes::H4},  {&Timeframes::D1, &Timeframes::H4},  {&Timeframes::W1, &Timeframes::D1},
    };
    for (const auto& [tf, lower] : cases) EXPECT_EQ(LowerTimeframe::For(*tf), lower) << tf->Code;
}

}  // namespace
