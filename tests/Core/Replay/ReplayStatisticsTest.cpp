/*
 * Checks the figures that ReplayStatistics::Compute draws from a list of closed trades: counts,
 * ratios, drawdown, spread of the ticks, running equity and totals by month, hour and side. Small
 * helpers build the trades from UTC times, so no case reads the clock. The first test runs a table
 * of short lists worked out by hand; the second fixes the order of the trades and the local times
 * they are grouped by.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Core/Replay/ReplayStatistics.h"
#include "Support/UtcTime.h"

using vc::core::brokers::Side;
using vc::core::replay::PeriodStats;
using vc::core::replay::ReplayStatistics;
using vc::core::replay::ReplayStats;
using vc::core::replay::ReplayTrade;
using vc::test::Utc;

namespace replay_statistics_test {

// The cast cuts off anything finer than a millisecond: 1.5 seconds becomes 1500 ms.
std::chrono::system_clock::time_point At(double unixSeconds) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(static_cast<std::int64_t>(unixSeconds * 1000)));
}

// A trade closing at the given UTC time (entered an hour before) with its net dollars and ticks.
ReplayTrade Trade(double net, double ticks, double exit = Utc(2025, 3, 10, 10, 0), Side side = Side::Buy,
                  double entry = 0) {
    ReplayTrade t;
    t.Side = side;
    t.NetDollars = net;
    t.GrossTicks = ticks;
    t.ExitTime = At(exit);
    // An entry of 0 stands for none given and becomes the exit less 3600 seconds, so the epoch
    // itself cannot be asked for as an entry.
    t.EntryTime = At(entry != 0 ? entry : exit - 3600);
    t.MaxFavorableTicks = std::fabs(ticks) + 1;
    t.MaxAdverseTicks = 2;
    return t;
}

TEST(ReplayStatisticsTest, ExamplesOfTheStatistics) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<ReplayTrade> trades;
        std::int32_t wins, losses, streak, days;
        double winRate, profitFactor, drawdown, averageLoss, expectancy, mean, deviation, confidence;
        std::vector<double> equity;
    };
    const double day1 = Utc(2025, 3, 10, 10), day2 = Utc(2025, 3, 11, 10);
    // In -5, +20, -30, -1 the equity peaks at 15 and ends at -16, a drawdown of 31, and the
    // squared tick deviations, 806.75, are divided by n - 1 = 3. The peak starts at 0, so a curve
    // of -5, -5, -10 has a drawdown of 10. A zero trade is neither win nor loss, yet counts in the
    // rates: one win in three trades gives 1/3. Wins without losses make the profit factor
    // infinite.
    const Case cases[] = {
        {"no trades", {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
        {"one win", {Trade(10, 8)}, 1, 0, 0, 1, 1, inf, 0, 0, 10, 8, 0, 0, {10}},
        {"-5, +20, -30, -1",
         {Trade(-5, -4, day1), Trade(20, 16, day1 + 60), Trade(-30, -24, day2), Trade(-1, -1, day2 + 60)},
         1, 3, 2, 2, 0.25, 20.0 / 36, 31, -12, -4, -3.25, std::sqrt(806.75 / 3), 1.96 * std::sqrt(806.75 / 3) / 2,
         {-5, 15, -15, -16}},
        {"a zero breaks the losing streak",
         {Trade(-5, -4, day1), Trade(0, 0, day1 + 60), Trade(-5, -4, day1 + 120)},
         0, 2, 1, 1, 0, 0, 10, -5, -10.0 / 3, -8.0 / 3, std::sqrt(16.0 / 3), 1.96 * std::sqrt(16.0 / 3) / std::sqrt(3.0), {-5, -5, -10}},
        {"ticks -2, 0, +5",
         {Trade(-2, -2, day1), Trade(0, 0, day1 + 60), Trade(5, 5, day1 + 120)},
         1, 1, 1, 1, 1.0 / 3, 2.5, 2, -2, 1, 1, std::sqrt(13.0), 1.96 * std::sqrt(13.0) / std::sqrt(3.0), {-2, -2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 1.6 is charged per trade and shows up in CommissionsDollars alone here: equity and
        // expectancy still add up the net dollars as given.
        const ReplayStats s = ReplayStatistics::Compute(c.trades, 1.6);
        const auto n = static_cast<std::int32_t>(c.trades.size());
        EXPECT_EQ(s.Trades, n);
        EXPECT_EQ(s.Wins, c.wins);
        EXPECT_EQ(s.Losses, c.losses);
        EXPECT_EQ(s.MaxLosingStreak, c.streak);
        EXPECT_EQ(s.TradingDays, c.days);
        EXPECT_DOUBLE_EQ(s.WinRate, c.winRate);
        EXPECT_DOUBLE_EQ(s.ProfitFactor, c.profitFactor);
        EXPECT_DOUBLE_EQ(s.MaxDrawdownDollars, c.drawdown);
        EXPECT_DOUBLE_EQ(s.AverageLossDollars, c.averageLoss);
        EXPECT_DOUBLE_EQ(s.ExpectancyDollars, c.expectancy);
        EXPECT_DOUBLE_EQ(s.MeanTicksPerTrade, c.mean);
        EXPECT_NEAR(s.TicksStandardDeviation, c.deviation, 1e-12);
        EXPECT_NEAR(s.TicksConfidence95, c.confidence, 1e-12);
        EXPECT_DOUBLE_EQ(s.CommissionsDollars, 1.6 * n);
        std::vector<double> equity;
        for (const auto& p : s.Equity) equity.push_back(p.NetDollars);
        EXPECT_EQ(equity, c.equity);
        EXPECT_EQ(s.ByMonth.empty(), n == 0);
        EXPECT_EQ(s.BySide.empty(), n == 0);
    }
    // The third list spans two days: -5 + 20 = 15 on the first and -30 - 1 = -31 on the second.
    const ReplayStats mixed = ReplayStatistics::Compute(cases[2].trades, 0);
    EXPECT_EQ(mixed.BestDayDollars, 15);
    EXPECT_EQ(mixed.WorstDayDollars, -31);
    EXPECT_EQ(ReplayStatistics::Compute(std::vector<ReplayTrade>{}, 0).BestDayDollars, 0);
    EXPECT_EQ(ReplayStatistics::Compute(std::vector<ReplayTrade>{}, 0).WorstDayDollars, 0);
}

TEST(ReplayStatisticsTest, OrdersByExitKeepingTiesAndGroupsInMadridTime) {
    // Given out of order: sorted by exit; the two closing at the same instant keep their order.
    const double t = Utc(2025, 3, 10, 10);
    // The equity adds up in the sorted order, 1, then 1 + 2, then + 7. Swapping the two tied
    // trades would give 2, 3, 10.
    const ReplayStats s = ReplayStatistics::Compute(std::vector<ReplayTrade>{Trade(7, 1, t + 60), Trade(1, 1, t), Trade(2, 1, t)}, 0);
    std::vector<double> equity;
    for (const auto& p : s.Equity) equity.push_back(p.NetDollars);
    EXPECT_EQ(equity, (std::vector<double>{1, 3, 10}));

    // Entered 23:50 on 31 March and closed 00:30 on 1 April, Madrid summer time (UTC+2).
    const ReplayTrade night = Trade(4, 2, Utc(2025, 3, 31, 22, 30), Side::Sell, Utc(2025, 3, 31, 21, 50));
    // Madrid is still at UTC+1 on 12 March, so this trade runs from 09:05 to 10:15 local time.
    const ReplayTrade march = Trade(-3, -1, Utc(2025, 3, 12, 9, 15), Side::Buy, Utc(2025, 3, 12, 8, 5));
    const ReplayStats g = ReplayStatistics::Compute(std::vector<ReplayTrade>{march, night}, 0);
    // The month is that of the exit: the night trade counts in April though it was entered in
    // March.
    EXPECT_EQ(g.ByMonth, (std::vector<PeriodStats>{{"2025-03", 1, 0, -3, -1}, {"2025-04", 1, 1, 4, 2}}));
    // The hour is that of the entry, 09:05 and 23:50; by exit they would fall under 10:00 and
    // 00:00.
    EXPECT_EQ(g.ByHour, (std::vector<PeriodStats>{{"09:00", 1, 0, -3, -1}, {"23:00", 1, 1, 4, 2}}));
    EXPECT_EQ(g.BySide, (std::vector<PeriodStats>{{"Corto", 1, 1, 4, 2}, {"Largo", 1, 0, -3, -1}}));
    EXPECT_EQ(g.TradingDays, 2);
    // Trade() gives the favourable ticks as |ticks| + 1, so 2 and 3 average 2.5.
    EXPECT_EQ(g.AverageFavorableTicks, 2.5);
    EXPECT_EQ(g.AverageAdverseTicks, 2);
}

}  // namespace replay_statistics_test
