/*
 * Turns lists of closed trades into the diary's figures. Filtering, the summary and the equity
 * curve work on pointers sorted by exit time, because drawdown, streaks and running sums depend on
 * that order. Daily, hourly, weekday and symbol groupings take the trades as they come and order
 * their own buckets. Each pass that needs local days or hours builds one ZoneDays and uses it for
 * the whole loop. Money is read from Dollars() throughout, and a result of exactly 0 is neither a
 * win nor a loss.
 */
#include "Core/Journal/JournalStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "Core/Common/Calendar.h"
#include "Core/Common/Errors.h"
#include "Core/Common/Numeric.h"
#include "Core/Common/TimeZones.h"
#include "Core/Journal/ZoneDays.h"

namespace vc::core::journal {

using brokers::ClosedTrade;

namespace {

// Exit times in ascending order, a time that is not a number before every number (and equal to
// another one), so that the order stays a strict weak one.
bool ExitsBefore(const ClosedTrade* a, const ClosedTrade* b) noexcept {
    const double x = a->ExitTime;
    const double y = b->ExitTime;
    // Only NaN differs from itself. With a bare x < y a NaN would be equivalent to every number,
    // while the numbers still differ among themselves, and the sort requires consistent
    // equivalence.
    if (x != x) return y == y;
    if (y != y) return false;
    return x < y;
}

// The trades in exit order (stable); input already in that order costs one pass.
std::vector<const ClosedTrade*> InExitOrder(JournalStatistics::Trades trades) {
    // The pointers refer to the caller's elements, so the result must not outlive the span's
    // storage.
    std::vector<const ClosedTrade*> order;
    order.reserve(trades.size());
    for (const ClosedTrade& t : trades) order.push_back(&t);
    if (!std::is_sorted(order.begin(), order.end(), ExitsBefore))
        std::stable_sort(order.begin(), order.end(), ExitsBefore);
    return order;
}

template <class Range>
std::vector<ClosedTrade> FilterRange(const Range& trades, const JournalFilter& filter, const common::TimeZone& zone) {
    ZoneDays days(zone);
    // Pointers are filtered and sorted first, so that a trade is copied only once, into its final
    // place, and rejected trades not at all.
    std::vector<const ClosedTrade*> kept;
    for (const ClosedTrade& t : trades)
        if (filter.Matches(t, days)) kept.push_back(&t);
    if (!std::is_sorted(kept.begin(), kept.end(), ExitsBefore))
        std::stable_sort(kept.begin(), kept.end(), ExitsBefore);
    std::vector<ClosedTrade> out;
    out.reserve(kept.size());
    for (const ClosedTrade* t : kept) out.push_back(*t);
    return out;
}

// Daily sums keyed by local day number; sorted input lands at the end of the map each time.
std::vector<DayResult> DailyOf(JournalStatistics::Trades trades, const common::TimeZone& zone) {
    ZoneDays days(zone);
    std::map<std::int32_t, DayResult> byDay;
    // The hint stays on the bucket used last, so a run of trades with the same exit day needs no
    // lookup. When the day changes, lower_bound yields either the existing bucket or the place to
    // insert a new one, which also makes unsorted input work.
    auto hint = byDay.end();
    for (const ClosedTrade& t : trades) {
        const std::int32_t day = days.Day(t.ExitTime);
        if (hint == byDay.end() || hint->first != day) {
            hint = byDay.lower_bound(day);
            if (hint == byDay.end() || hint->first != day)
                hint = byDay.emplace_hint(hint, day, DayResult{ZoneDays::DateOf(day), 0, 0});
        }
        hint->second.Pnl += t.Dollars();
        ++hint->second.Trades;
    }
    std::vector<DayResult> out;
    out.reserve(byDay.size());
    for (auto& [day, result] : byDay) out.push_back(result);
    return out;
}

void Add(BucketResult& bucket, const ClosedTrade& t) {
    const double dollars = t.Dollars();
    bucket.Pnl += dollars;
    ++bucket.Trades;
    // A zero result counts as a trade but not as a win, so it lowers the bucket's win rate.
    if (dollars > 0) ++bucket.Wins;
}

// A zero result breaks both kinds of run: 5, 3, 0, 2 has a longest winning run of 2, not 3.
std::int32_t LongestRun(std::span<const double> results, bool wins) {
    std::int32_t run = 0;
    std::int32_t longest = 0;
    for (const double r : results) {
        if (wins ? r > 0 : r < 0) {
            longest = std::max(longest, ++run);
        } else {
            run = 0;
        }
    }
    return longest;
}

}  // namespace

std::chrono::year_month_day JournalStatistics::ExitDay(const ClosedTrade& trade, const common::TimeZone& zone) {
    ZoneDays days(zone);
    return ZoneDays::DateOf(days.Day(trade.ExitTime));
}

std::vector<ClosedTrade> JournalStatistics::Filter(Trades trades, const JournalFilter& filter,
                                                   const common::TimeZone& zone) {
    return FilterRange(trades, filter, zone);
}

std::vector<ClosedTrade> JournalStatistics::Filter(const ChunkedList<ClosedTrade>& trades, const JournalFilter& filter,
                                                   const common::TimeZone& zone) {
    return FilterRange(trades, filter, zone);
}

double JournalStatistics::MaxDrawdown(std::span<const double> results) {
    double sum = 0;
    double peak = 0;
    double drawdown = 0;
    for (const double r : results) {
        sum += r;
        // The peak is raised before the fall is measured, so a new high counts as a fall of 0.
        // Results 100, -30, -50, 40 give sums 100, 70, 20, 60 and a drawdown of 80.
        peak = std::max(peak, sum);
        drawdown = std::max(drawdown, peak - sum);
    }
    return drawdown;
}

JournalSummary JournalStatistics::Summarize(Trades trades, const common::TimeZone& zone) {
    JournalSummary s;
    // The averages and rates below divide by the number of trades, so an empty list leaves here
    // with all figures at 0.
    if (trades.empty()) return s;
    const std::vector<const ClosedTrade*> order = InExitOrder(trades);
    // Kept in exit order for the drawdown and the streaks, which would change with any other
    // order.
    std::vector<double> results;
    results.reserve(order.size());
    double holdSum = 0;
    std::int64_t contracts = 0;  // a stored file may hold quantities whose sum leaves the 32-bit range
    double winSum = 0;
    double lossSum = 0;
    for (const ClosedTrade* t : order) {
        const double r = t->Dollars();
        results.push_back(r);
        s.NetPnl += r;
        if (r > 0) {
            ++s.Wins;
            winSum += r;
            s.LargestWin = s.Wins == 1 ? r : std::max(s.LargestWin, r);
        } else if (r < 0) {
            ++s.Losses;
            lossSum += r;
            s.LargestLoss = s.Losses == 1 ? r : std::min(s.LargestLoss, r);
        }
        if (t->IsBuy) {
            ++s.LongTrades;
            s.LongPnl += r;
        } else {
            ++s.ShortTrades;
            s.ShortPnl += r;
        }
        contracts += t->Quantity;
        const double hold = t->ExitTime - t->EntryTime;
        // An exit before the entry counts as 0 seconds. NaN is passed on explicitly because
        // std::max(0.0, NaN) returns 0.0, which would hide it from the check on the mean below.
        holdSum += hold != hold ? hold : std::max(0.0, hold);
    }
    s.Trades = static_cast<std::int32_t>(order.size());
    s.Contracts = common::SaturateToInt32(static_cast<double>(contracts));
    // Taken as the remainder, so the three counts add up to Trades.
    s.BreakEven = s.Trades - s.Wins - s.Losses;
    s.GrossProfit = winSum;
    s.GrossLoss = -lossSum;
    s.WinRate = static_cast<double>(s.Wins) / s.Trades;
    // Without losses the ratio is infinite if there is profit, and stays 0 if there is neither.
    // The win/loss ratio below follows the same rule.
    if (s.GrossLoss > 0)
        s.ProfitFactor = s.GrossProfit / s.GrossLoss;
    else if (s.GrossProfit > 0)
        s.ProfitFactor = INFINITY;
    s.AverageWin = s.Wins > 0 ? s.GrossProfit / s.Wins : 0;
    s.AverageLoss = s.Losses > 0 ? s.GrossLoss / s.Losses : 0;
    s.AverageTrade = s.NetPnl / s.Trades;
    if (s.AverageLoss > 0)
        s.WinLossRatio = s.AverageWin / s.AverageLoss;
    else if (s.AverageWin > 0)
        s.WinLossRatio = INFINITY;
    s.MaxDrawdown = MaxDrawdown(results);
    s.MaxConsecutiveWins = LongestRun(results, true);
    s.MaxConsecutiveLosses = LongestRun(results, false);

    const double meanHold = holdSum / s.Trades;
    // One NaN hold time makes the whole mean NaN, which has no integer duration, so it is rejected
    // before the conversion.
    if (meanHold != meanHold)
        throw common::ArgumentError("La duración media de los trades no es un número");
    // Seconds times 1e7 gives 100-nanosecond units: a mean of 90 s becomes 900,000,000.
    s.AverageHold = HoldDuration{common::SaturateToInt64(meanHold * 1e7)};

    const std::vector<DayResult> daily = DailyOf(trades, zone);
    s.TradingDays = static_cast<std::int32_t>(daily.size());
    for (std::size_t i = 0; i < daily.size(); ++i) {
        const double pnl = daily[i].Pnl;
        if (pnl > 0) ++s.WinningDays;
        if (pnl < 0) ++s.LosingDays;
        // The first day seeds both extremes. Starting from 0 instead, days of -50 and -20 would
        // report a best day of 0 rather than -20.
        s.BestDay = i == 0 ? pnl : std::max(s.BestDay, pnl);
        s.WorstDay = i == 0 ? pnl : std::min(s.WorstDay, pnl);
    }
    return s;
}

std::vector<DayResult> JournalStatistics::DailyResults(Trades trades, const common::TimeZone& zone) {
    return DailyOf(trades, zone);
}

std::vector<EquityPoint> JournalStatistics::EquityCurve(Trades trades) {
    const std::vector<const ClosedTrade*> order = InExitOrder(trades);
    std::vector<EquityPoint> points;
    points.reserve(order.size());
    double sum = 0;
    for (const ClosedTrade* t : order) {
        sum += t->Dollars();
        // The sum already includes this trade, so the last point equals the total of all results.
        points.push_back({t->ExitTime, sum});
    }
    return points;
}

std::vector<BucketResult> JournalStatistics::BySymbol(Trades trades) {
    std::vector<BucketResult> buckets;
    // The keys view the trades' own strings, which stay put during the loop. Views of the bucket
    // labels could dangle when the vector grows.
    std::unordered_map<std::string_view, std::size_t> index;
    for (const ClosedTrade& t : trades) {
        // The size before the insertion is the index the new bucket will get, so the second
        // distinct symbol maps to 1.
        auto [it, added] = index.try_emplace(t.TradedSymbol, buckets.size());
        if (added) buckets.push_back({t.TradedSymbol, 0, 0, 0});
        Add(buckets[it->second], t);
    }
    std::stable_sort(buckets.begin(), buckets.end(),
                     [](const BucketResult& a, const BucketResult& b) { return std::fabs(a.Pnl) > std::fabs(b.Pnl); });
    return buckets;
}

std::vector<BucketResult> JournalStatistics::ByEntryHour(Trades trades, const common::TimeZone& zone) {
    // All 24 buckets exist up front, so the hour serves as the index and hours without trades
    // still appear.
    std::vector<BucketResult> buckets(24);
    for (int h = 0; h < 24; ++h) buckets[static_cast<std::size_t>(h)].Label = fmt::format("{:02}", h);
    ZoneDays days(zone);
    for (const ClosedTrade& t : trades) Add(buckets[static_cast<std::size_t>(days.Hour(t.EntryTime))], t);
    return buckets;
}

std::vector<BucketResult> JournalStatistics::ByWeekday(Trades trades, const common::TimeZone& zone) {
    std::vector<BucketResult> buckets(7);
    for (std::size_t d = 0; d < 7; ++d) buckets[d].Label = std::string(WeekdayNames[d]);
    ZoneDays days(zone);
    // Grouped by exit day, unlike the hour buckets, which use the entry time.
    for (const ClosedTrade& t : trades)
        Add(buckets[static_cast<std::size_t>(ZoneDays::WeekdayIndex(days.Day(t.ExitTime)))], t);
    return buckets;
}

std::vector<CalendarWeek> JournalStatistics::CalendarMonth(std::span<const DayResult> days, int year, int month) {
    if (year < 1 || year > 9999)
        throw common::ArgumentOutOfRangeError(fmt::format("El año {} queda fuera de 1 a 9999", year));
    if (month < 1 || month > 12)
        throw common::ArgumentOutOfRangeError(fmt::format("El mes {} queda fuera de 1 a 12", month));
    using namespace std::chrono;
    const year_month ym{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}};
    const std::int32_t first = ZoneDays::DayOf(ym / 1);
    const std::int32_t last = ZoneDays::DayOf(year_month_day{ym / std::chrono::last});
    std::unordered_map<std::int32_t, const DayResult*> byDay;
    // Invalid dates are skipped, and if a date occurs twice the first entry wins. The map points
    // into the caller's days.
    for (const DayResult& d : days)
        if (d.Date.ok()) byDay.try_emplace(ZoneDays::DayOf(d.Date), &d);

    std::vector<CalendarWeek> weeks;
    // Steps back from the 1st to its Monday. If the 1st is a Wednesday, its index is 2, so the
    // first row starts two days earlier, and a 30-day month takes five rows.
    for (std::int32_t monday = first - ZoneDays::WeekdayIndex(first); monday <= last; monday += 7) {
        CalendarWeek week;
        for (int i = 0; i < 7; ++i) {
            const std::int32_t day = monday + i;
            // Days of the neighbouring months stay empty and out of the week's totals, even when
            // the input has results for them.
            if (day < first || day > last) continue;
            const auto found = byDay.find(day);
            if (found == byDay.end()) continue;
            week.Days[static_cast<std::size_t>(i)] = *found->second;
            week.Pnl += found->second->Pnl;
            week.Trades += found->second->Trades;
        }
        // Added even without any results, so the rows cover the month without holes.
        weeks.push_back(std::move(week));
    }
    return weeks;
}

// Lets a caller test a trade without an exception. Both times are checked for being finite before
// either reaches the calendar test.
bool JournalStatistics::HasCalendarTimes(const ClosedTrade& trade) noexcept {
    return std::isfinite(trade.EntryTime) && std::isfinite(trade.ExitTime) && ZoneDays::WithinCalendar(trade.EntryTime) &&
           ZoneDays::WithinCalendar(trade.ExitTime);
}

}  // namespace vc::core::journal
