/*
 * Checks the figures worked out from a list of closed trades: totals, daily results, equity curve,
 * drawdown, groupings by symbol, hour and weekday, calendar months and filters. A helper builds
 * each trade from its dollar result, so the expected numbers can be worked out by hand. Trades may
 * be passed in any order, because results that depend on sequence are taken in order of exit time.
 * Where a calendar is involved a time zone goes in too: hours come from the entry, days and
 * weekdays from the exit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Core/Brokers/ClosedTrade.h"
#include "Core/Common/Errors.h"
#include "Core/Common/TimeZones.h"
#include "Core/Journal/JournalStatistics.h"
#include "Support/ZoneTime.h"

namespace journal_statistics_test {

using namespace std::chrono;
using vc::core::brokers::ClosedTrade;
using vc::core::common::TimeZone;
using vc::core::journal::BucketResult;
using vc::core::journal::DayResult;
using vc::core::journal::HoldDuration;
using vc::core::journal::JournalFilter;
using vc::core::journal::JournalStatistics;
using vc::core::journal::JournalSummary;

namespace {

const TimeZone Utc = TimeZone::Utc();
const TimeZone NewYork = *TimeZone::Find("America/New_York");

// A trade of one contract whose gross result is `dollars`, held `hold` seconds up to `exit`.
ClosedTrade Trade(double exit, double dollars, double hold = 60, bool isBuy = true, std::string symbol = "MES",
                  std::string account = "") {
    ClosedTrade t;
    t.Symbol = symbol;
    t.TradedSymbol = symbol;
    t.IsBuy = isBuy;
    t.Quantity = 1;
    t.EntryTime = exit - hold;
    t.ExitTime = exit;
    t.EntryPrice = 100;
    // The sign flips for a short so that `dollars` is the result on either side: 20 gives an exit
    // at 120 for a long and at 80 for a short, both worth 20 at one contract and a point value of
    // 1.
    t.ExitPrice = isBuy ? 100 + dollars : 100 - dollars;
    t.TickSize = 0.25;
    t.PointValue = 1;
    t.Account = std::move(account);
    return t;
}

year_month_day Date(int y, unsigned m, unsigned d) { return year{y} / month{m} / day{d}; }

TEST(JournalStatisticsTest, SummaryOfFourTradesOverTwoDaysPassedOutOfOrder) {
    const double day1 = vc::test::ZoneTime("UTC", 2024, 5, 6, 14);
    const double day2 = vc::test::ZoneTime("UTC", 2024, 5, 7, 14);
    ClosedTrade a = Trade(day1, 100, 60);
    ClosedTrade b = Trade(day1 + 60, -50, 120, false);
    b.Quantity = 2;
    b.ExitPrice = 125;  // short 2 contracts 25 points against: -50
    ClosedTrade c = Trade(day2, 20, 30);
    ClosedTrade d = Trade(day2 + 60, -200, 90, false);
    // Taken in this order the two losses and the two wins would each form a run of 2, and the
    // drawdown would be 250. The expected runs of 1 and drawdown of 230 hold only once the trades
    // are sorted by exit.
    const std::vector<ClosedTrade> trades = {d, b, c, a};

    JournalSummary expected;
    expected.Trades = 4;
    expected.Wins = 2;
    expected.Losses = 2;
    expected.NetPnl = -130;
    expected.GrossProfit = 120;
    expected.GrossLoss = 250;
    expected.WinRate = 0.5;
    // 120 / 250. The win/loss ratio further down is 60 / 125, the same 0.48, because there are as
    // many wins as losses.
    expected.ProfitFactor = 0.48;
    expected.AverageWin = 60;
    expected.AverageLoss = 125;
    expected.AverageTrade = -32.5;
    expected.LargestWin = 100;
    expected.LargestLoss = -200;
    expected.WinLossRatio = 0.48;
    // In exit order the equity runs 100, 50, 70, -130, so the deepest fall is from the peak of 100
    // to -130.
    expected.MaxDrawdown = 230;
    expected.MaxConsecutiveWins = 1;
    expected.MaxConsecutiveLosses = 1;
    expected.LongTrades = 2;
    expected.ShortTrades = 2;
    expected.LongPnl = 120;
    expected.ShortPnl = -250;
    // The holds are 60, 120, 30 and 90 seconds, 75 on average. 750,000,000 for 75 seconds means
    // that the duration counts units of 100 nanoseconds.
    expected.AverageHold = HoldDuration{750'000'000};
    expected.Contracts = 5;
    expected.TradingDays = 2;
    expected.WinningDays = 1;
    expected.LosingDays = 1;
    // The first day makes 100 - 50 and the second 20 - 200. Best and worst day are daily sums, not
    // single trades.
    expected.BestDay = 50;
    expected.WorstDay = -180;
    EXPECT_EQ(JournalStatistics::Summarize(trades, Utc), expected);

    EXPECT_EQ(JournalStatistics::DailyResults(trades, Utc),
              (std::vector<DayResult>{{Date(2024, 5, 6), 50, 2}, {Date(2024, 5, 7), -180, 2}}));
    const auto curve = JournalStatistics::EquityCurve(trades);
    ASSERT_EQ(curve.size(), 4u);
    EXPECT_EQ(curve[0].Time, day1);
    EXPECT_EQ(curve[1].Value, 50);
    EXPECT_EQ(curve[3].Time, day2 + 60);
    EXPECT_EQ(curve[3].Value, -130);
}

TEST(JournalStatisticsTest, DrawdownCountsTheStartAsAPeak) {
    const double r1[] = {100, -50, 20, -200};
    const double r2[] = {-50, 30};
    EXPECT_EQ(JournalStatistics::MaxDrawdown(r1), 230);
    // The equity goes 0, -50, -20. Without the starting 0 as a peak the first loss would go unseen
    // and the drawdown would be 0.
    EXPECT_EQ(JournalStatistics::MaxDrawdown(r2), 50);
    EXPECT_EQ(JournalStatistics::MaxDrawdown({}), 0);
}

TEST(JournalStatisticsTest, OnlyWinsGiveInfiniteRatiosAndAZeroResultEndsBothRuns) {
    const double t = 1'700'000'000;
    const JournalSummary wins = JournalStatistics::Summarize(
        std::vector<ClosedTrade>{Trade(t, 10), Trade(t + 1, 30)}, Utc);
    EXPECT_EQ(wins.ProfitFactor, INFINITY);
    EXPECT_EQ(wins.WinLossRatio, INFINITY);
    EXPECT_EQ(wins.GrossLoss, 0);
    EXPECT_EQ(wins.AverageLoss, 0);
    EXPECT_EQ(wins.LargestLoss, 0);

    // If a zero result were skipped instead of ending a run, the wins would reach 3 and the losses
    // 2. Break-even trades still count in the average: the sum of 20 is divided by all 7 trades.
    const std::vector<ClosedTrade> trades = {Trade(t, 10), Trade(t + 1, 10), Trade(t + 2, 0), Trade(t + 3, 10),
                                             Trade(t + 4, -5), Trade(t + 5, 0), Trade(t + 6, -5)};
    const JournalSummary s = JournalStatistics::Summarize(trades, Utc);
    EXPECT_EQ(s.MaxConsecutiveWins, 2);
    EXPECT_EQ(s.MaxConsecutiveLosses, 1);
    EXPECT_EQ(s.BreakEven, 2);
    EXPECT_DOUBLE_EQ(s.AverageTrade, 20.0 / 7);

    // Two winning days: no losing day, the worst day is the smaller win.
    const JournalSummary days = JournalStatistics::Summarize(
        std::vector<ClosedTrade>{Trade(t, 10), Trade(t + 86400, 30)}, Utc);
    EXPECT_EQ(days.LosingDays, 0);
    EXPECT_EQ(days.WorstDay, 10);

    // Quantities of a stored file whose sum leaves the 32-bit range stop at its end.
    ClosedTrade big = Trade(t, 10);
    // Two of these add up to 4,000,000,000, above the 32-bit maximum of 2,147,483,647, so the
    // total has to stop there rather than wrap to a wrong number.
    big.Quantity = 2'000'000'000;
    EXPECT_EQ(JournalStatistics::Summarize(std::vector<ClosedTrade>{big, big}, Utc).Contracts,
              std::numeric_limits<std::int32_t>::max());
}

TEST(JournalStatisticsTest, NoTradesGiveTheEmptySummaryAndEmptyBuckets) {
    const std::vector<ClosedTrade> none;
    EXPECT_EQ(JournalStatistics::Summarize(none, Utc), JournalSummary::Empty);
    EXPECT_TRUE(JournalStatistics::DailyResults(none, Utc).empty());
    EXPECT_TRUE(JournalStatistics::EquityCurve(none).empty());
    EXPECT_TRUE(JournalStatistics::BySymbol(none).empty());
    // Hours and weekdays give a fixed set of buckets, 24 and 7, even without trades, so callers
    // can index them directly. Symbols give a bucket only for what was traded.
    const auto hours = JournalStatistics::ByEntryHour(none, Utc);
    ASSERT_EQ(hours.size(), 24u);
    EXPECT_EQ(hours[7], (BucketResult{"07", 0, 0, 0}));
    // With no trades the rate is defined as 0 instead of the result of 0 / 0.
    EXPECT_EQ(hours[7].WinRate(), 0);
    const auto weekdays = JournalStatistics::ByWeekday(none, Utc);
    ASSERT_EQ(weekdays.size(), 7u);
    EXPECT_EQ(weekdays[2].Label, "Mié");
}

// New York moves from EST (UTC-5) to EDT (UTC-4) at 02:00 on Sunday 10 March 2024.
TEST(JournalStatisticsTest, HoursAndWeekdaysAreReadOnTheZonesClockAcrossMidnightAndTheClockChange) {
    // Holds are differences between instants, not between clock readings. For the first trade,
    // 04:30 to 07:10 UTC is 2 h 40 min, although the New York clock shows 3 h 40 min because it
    // skips an hour.
    const std::vector<ClosedTrade> trades = {
        // Entered Saturday 23:30 EST, exited Sunday 03:10 EDT.
        Trade(vc::test::NewYork(2024, 3, 10, 3, 10), 40, vc::test::NewYork(2024, 3, 10, 3, 10) -
                                                           vc::test::NewYork(2024, 3, 9, 23, 30)),
        // Entered Tuesday 23:30 EDT, exited Wednesday 00:10.
        Trade(vc::test::NewYork(2024, 7, 3, 0, 10), -15, 40 * 60),
        // Entered Wednesday 00:05 EDT: 04:05 UTC.
        Trade(vc::test::NewYork(2024, 7, 3, 0, 20), 5, 15 * 60),
    };
    const auto hours = JournalStatistics::ByEntryHour(trades, NewYork);
    // Grouped by entry: the first two trades both began at 23:30 local time, so 40 - 15 = 25 with
    // one win.
    EXPECT_EQ(hours[23], (BucketResult{"23", 25, 2, 1}));
    EXPECT_EQ(hours[0], (BucketResult{"00", 5, 1, 1}));
    EXPECT_EQ(hours[4].Trades, 0);
    const auto weekdays = JournalStatistics::ByWeekday(trades, NewYork);
    // Weekdays run from Monday at 0 to Sunday at 6 and go by the exit. The first trade counts on
    // Sunday, and Saturday, the day it was entered, stays empty.
    EXPECT_EQ(weekdays[6], (BucketResult{"Dom", 40, 1, 1}));
    EXPECT_EQ(weekdays[2], (BucketResult{"Mié", -10, 2, 1}));
    EXPECT_EQ(weekdays[5].Trades, 0);
    EXPECT_EQ(JournalStatistics::DailyResults(trades, NewYork),
              (std::vector<DayResult>{{Date(2024, 3, 10), 40, 1}, {Date(2024, 7, 3), -10, 2}}));
    EXPECT_EQ(JournalStatistics::ExitDay(trades[0], NewYork), Date(2024, 3, 10));
    // In UTC the first entry is at 04:30 on Sunday.
    EXPECT_EQ(JournalStatistics::ByEntryHour(trades, Utc)[4].Trades, 2);
}

TEST(JournalStatisticsTest, CalendarMonthCoversTheMonthFromTheMondayOnOrBeforeTheFirst) {
    // The list is out of date order and includes 30 April and 1 June, which fall in the outer
    // weeks of the May grid and must stay out of its cells and sums.
    const std::vector<DayResult> days = {{Date(2021, 4, 30), 7, 1},  {Date(2021, 5, 1), 10, 2},
                                         {Date(2021, 5, 2), -4, 1},  {Date(2021, 5, 31), 3, 1},
                                         {Date(2021, 6, 1), 99, 9},  {Date(2021, 2, 28), 5, 1}};
    const auto february = JournalStatistics::CalendarMonth(days, 2021, 2);
    // 1 February 2021 is a Monday and the month has 28 days, so it fills exactly four weeks.
    ASSERT_EQ(february.size(), 4u);
    EXPECT_EQ(february[3].Days[6], (DayResult{Date(2021, 2, 28), 5, 1}));

    const auto may = JournalStatistics::CalendarMonth(days, 2021, 5);
    // 1 May 2021 is a Saturday: five leading cells plus 31 days make 36, which needs six weeks.
    ASSERT_EQ(may.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(may[0].Days[static_cast<std::size_t>(i)]) << i;  // 26 … 30 April
    EXPECT_EQ(may[0].Days[5], (DayResult{Date(2021, 5, 1), 10, 2}));
    EXPECT_EQ(may[0].Pnl, 6);
    EXPECT_EQ(may[0].Trades, 3);
    EXPECT_EQ(may[5].Days[0], (DayResult{Date(2021, 5, 31), 3, 1}));
    EXPECT_FALSE(may[5].Days[1]);  // 1 June
    EXPECT_EQ(may[5].Trades, 1);
    EXPECT_EQ(may[2].Trades, 0);

    EXPECT_THROW(JournalStatistics::CalendarMonth(days, 0, 5), vc::core::common::ArgumentOutOfRangeError);
    EXPECT_THROW(JournalStatistics::CalendarMonth(days, 10000, 5), vc::core::common::ArgumentOutOfRangeError);
    EXPECT_THROW(JournalStatistics::CalendarMonth(days, 2021, 13), vc::core::common::ArgumentOutOfRangeError);
    // The last week of this month runs past 31 December 9999, the end of the supported years, and
    // must still be built without an error.
    EXPECT_EQ(JournalStatistics::CalendarMonth({}, 9999, 12).size(), 5u);
}

TEST(JournalStatisticsTest, FilterByDayAccountAndSymbolKeepsExitOrder) {
    const double start = vc::test::NewYork(2024, 3, 10);
    // The clocks change on this day, so it lasts 23 hours. The end comes from the zone and not
    // from adding 86,400 seconds. A trade exactly at the start belongs to the day, one exactly at
    // the end does not.
    const double end = vc::test::NewYork(2024, 3, 11);
    const std::vector<ClosedTrade> trades = {
        Trade(end - 0.001, 1, 60, true, "MES", "DU1"),
        Trade(start, 2, 60, true, "MNQ"),
        Trade(start - 0.001, 3),
        Trade(end, 4),
        Trade(start, 5, 60, false, "MES", "DU1"),
    };
    JournalFilter day{Date(2024, 3, 10), Date(2024, 3, 10), nullptr, nullptr};
    auto kept = JournalStatistics::Filter(trades, day, NewYork);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].Dollars(), 2);  // equal exit times keep their order
    EXPECT_EQ(kept[1].Dollars(), 5);
    EXPECT_EQ(kept[2].Dollars(), 1);

    using Names = JournalFilter::NameSet;
    // An empty set of names restricts nothing, just like a null one.
    JournalFilter all{std::nullopt, std::nullopt, std::make_shared<const Names>(), nullptr};
    EXPECT_EQ(JournalStatistics::Filter(trades, all, NewYork).size(), 5u);
    JournalFilter sim{std::nullopt, std::nullopt, std::make_shared<const Names>(Names{"Simulado"}), nullptr};
    // The three trades without an account match under the name "Simulado".
    EXPECT_EQ(JournalStatistics::Filter(trades, sim, NewYork).size(), 3u);
    JournalFilter mes{std::nullopt, std::nullopt, std::make_shared<const Names>(Names{"DU1", "Simulado"}),
                      std::make_shared<const Names>(Names{"MES"})};
    EXPECT_EQ(JournalStatistics::Filter(trades, mes, NewYork).size(), 4u);
    EXPECT_TRUE(mes.Matches(trades[0], NewYork));
    EXPECT_FALSE(mes.Matches(trades[1], NewYork));
}

TEST(JournalStatisticsTest, SymbolsAreOrderedByTheSizeOfTheirResult) {
    const double t = 1'700'000'000;
    const std::vector<ClosedTrade> trades = {Trade(t, 70, 60, true, "MES"), Trade(t, -80, 60, true, "MNQ"),
                                             Trade(t, -20, 60, true, "MES"), Trade(t, 50, 60, true, "MGC")};
    const auto buckets = JournalStatistics::BySymbol(trades);
    ASSERT_EQ(buckets.size(), 3u);
    // The order goes by absolute result, so a loss of 80 comes before the gains of 50.
    EXPECT_EQ(buckets[0], (BucketResult{"MNQ", -80, 1, 0}));
    EXPECT_EQ(buckets[1], (BucketResult{"MES", 50, 2, 1}));  // ties keep the order of first appearance
    EXPECT_EQ(buckets[2].Label, "MGC");
    EXPECT_EQ(buckets[1].WinRate(), 0.5);
}

TEST(JournalStatisticsTest, TimesOutsideTheCalendarOrNotANumberFail) {
    using vc::core::common::ArgumentError;
    using vc::core::common::ArgumentOutOfRangeError;
    // 3e11 seconds lies past the end of year 9999, which is at about 2.534e11.
    const ClosedTrade far = Trade(3e11, 10);
    EXPECT_THROW(JournalStatistics::ExitDay(far, Utc), ArgumentOutOfRangeError);
    EXPECT_THROW(JournalStatistics::DailyResults(std::vector<ClosedTrade>{far}, Utc), ArgumentOutOfRangeError);
    EXPECT_THROW(JournalStatistics::Filter(std::vector<ClosedTrade>{far}, {}, Utc), ArgumentOutOfRangeError);
    EXPECT_FALSE(JournalStatistics::HasCalendarTimes(far));
    // The entry falls on the very first second of year 1, the lowest time accepted.
    EXPECT_TRUE(JournalStatistics::HasCalendarTimes(Trade(-62135596800.0 + 60, 1)));
    // The fraction must be cut off, since rounding up would give a day in year 10000.
    EXPECT_EQ(JournalStatistics::ExitDay(Trade(253402300799.999, 1), Utc), Date(9999, 12, 31));

    ClosedTrade nan = Trade(1'700'000'000, 10);
    nan.EntryTime = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(JournalStatistics::HasCalendarTimes(nan));
    EXPECT_THROW(JournalStatistics::Summarize(std::vector<ClosedTrade>{nan}, Utc), ArgumentError);
    // The valid exit is copied to the entry before it is overwritten, leaving the exit as the one
    // bad time.
    nan.EntryTime = nan.ExitTime;
    nan.ExitTime = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(JournalStatistics::ExitDay(nan, Utc), Date(1970, 1, 1));  // read as 0
}

}  // namespace

}  // namespace journal_statistics_test
