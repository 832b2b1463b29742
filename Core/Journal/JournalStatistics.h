#pragma once
// The figures of the trade diary, computed from lists of closed trades: a filter, the summary,
// results per day, the equity curve, buckets per traded symbol, entry hour and weekday, and a
// month calendar. Stateless; any thread. Money figures are the trades' gross Dollars. Days and
// hours are read in the zone the caller passes; a trade time outside the calendar years 1 to 9999
// is an ArgumentOutOfRangeError wherever it has to be read as a day or an hour.

#include <array>
#include <chrono>
#include <span>
#include <string_view>
#include <vector>

#include "Core/Brokers/ClosedTrade.h"
#include "Core/Journal/BucketResult.h"
#include "Core/Journal/CalendarWeek.h"
#include "Core/Journal/ChunkedList.h"
#include "Core/Journal/DayResult.h"
#include "Core/Journal/EquityPoint.h"
#include "Core/Journal/JournalFilter.h"
#include "Core/Journal/JournalSummary.h"

namespace vc::core::common {
class TimeZone;
}

namespace vc::core::journal {

class JournalStatistics {
public:
    using Trades = std::span<const brokers::ClosedTrade>;

    static constexpr std::array<std::string_view, 7> WeekdayNames = {"Lun", "Mar", "Mié", "Jue",
                                                                     "Vie", "Sáb", "Dom"};

    static std::chrono::year_month_day ExitDay(const brokers::ClosedTrade& trade, const common::TimeZone& zone);

    // The trades the filter accepts, by exit time (stable).
    static std::vector<brokers::ClosedTrade> Filter(Trades trades, const JournalFilter& filter,
                                                    const common::TimeZone& zone);
    static std::vector<brokers::ClosedTrade> Filter(const ChunkedList<brokers::ClosedTrade>& trades,
                                                    const JournalFilter& filter, const common::TimeZone& zone);

    // An ArgumentError when the mean hold time is not a number.
    static JournalSummary Summarize(Trades trades, const common::TimeZone& zone);
    // The largest fall of the running sum below its running peak (the start, 0, counts as a peak).
    static double MaxDrawdown(std::span<const double> results);
    // One per exit day, by date.
    static std::vector<DayResult> DailyResults(Trades trades, const common::TimeZone& zone);
    // One point per trade, by exit time; no starting point at 0.
    static std::vector<EquityPoint> EquityCurve(Trades trades);
    // One per traded symbol, the largest |Pnl| first, ties in order of first appearance.
    static std::vector<BucketResult> BySymbol(Trades trades);
    // 24 buckets "00" … "23" by the hour of entry.
    static std::vector<BucketResult> ByEntryHour(Trades trades, const common::TimeZone& zone);
    // 7 buckets "Lun" … "Dom" by the weekday of the exit day.
    static std::vector<BucketResult> ByWeekday(Trades trades, const common::TimeZone& zone);
    // The weeks (Monday first) that cover the month; an ArgumentOutOfRangeError for a year outside
    // 1 … 9999 or a month outside 1 … 12.
    static std::vector<CalendarWeek> CalendarMonth(std::span<const DayResult> days, int year, int month);

    // Whether both of the trade's times lie within the calendar years 1 to 9999.
    static bool HasCalendarTimes(const brokers::ClosedTrade& trade) noexcept;
};

}  // namespace vc::core::journal
