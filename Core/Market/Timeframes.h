/*
 * Defines the timeframes as compile-time constants, each pointing to its own array of history
 * choices, and gathers them into pointer lists. Lookups by code go through a map built from Table,
 * so an entry left out of Table cannot be found by code. Callers get pointers to these static
 * entries and never own them.
 */
#pragma once
// The fixed table of timeframes. Entries are constant-initialised, so they may be used from any
// static initialiser.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "Core/Market/Timeframe.h"

namespace vc::core::market {

namespace timeframe_table {
// Timeframe keeps only a span over its array, so the arrays need static storage. Equality compares
// the span's address: M1Days and M2Days hold the same numbers but still count as different
// options.
inline constexpr int M1Days[] = {1, 2, 3, 5, 10};
inline constexpr int M2Days[] = {1, 2, 3, 5, 10};
inline constexpr int M3Days[] = {1, 2, 5, 10, 20};
inline constexpr int M5Days[] = {1, 2, 5, 10, 20};
inline constexpr int M10Days[] = {2, 5, 10, 20, 30};
inline constexpr int M15Days[] = {5, 10, 30, 60};
inline constexpr int M30Days[] = {5, 10, 30, 60, 90};
inline constexpr int H1Days[] = {10, 30, 60, 90};
inline constexpr int H4Days[] = {30, 60, 100, 180, 365};
inline constexpr int H8Days[] = {30, 60, 100, 180, 365};
inline constexpr int D1Days[] = {100, 180, 365, 730, 1460};
inline constexpr int W1Days[] = {730, 1460, 3650};
}  // namespace timeframe_table

struct Timeframes {
    // In each entry the default history is also one of the values in its options array; keep both
    // in step when changing either.
    static constexpr Timeframe M1{"M1", "M1", 60, "1 min", timeframe_table::M1Days, 5, "%H:%M"};
    static constexpr Timeframe M2{"M2", "M2", 120, "2 mins", timeframe_table::M2Days, 5, "%H:%M"};
    static constexpr Timeframe M3{"M3", "M3", 180, "3 mins", timeframe_table::M3Days, 10, "%H:%M"};
    static constexpr Timeframe M5{"M5", "M5", 300, "5 mins", timeframe_table::M5Days, 10, "%H:%M"};
    static constexpr Timeframe M10{"M10", "M10", 600, "10 mins", timeframe_table::M10Days, 20, "%H:%M"};
    static constexpr Timeframe M15{"M15", "M15", 900, "15 mins", timeframe_table::M15Days, 30, "%H:%M"};
    static constexpr Timeframe M30{"M30", "M30", 1800, "30 mins", timeframe_table::M30Days, 30, "%H:%M"};
    static constexpr Timeframe H1{"H1", "H1", 3600, "1 hour", timeframe_table::H1Days, 90, "%d %Hh"};
    // The length is nominal. Epoch boundaries fall at 20:00 and 00:00 UTC, but in winter the
    // session opens at 23:00 UTC, so OpenTime and NextOpenTime yield one candle from 20:00 to
    // 23:00 and another from 23:00 to 00:00.
    static constexpr Timeframe H4{"H4", "H4", 14400, "4 hours", timeframe_table::H4Days, 365, "%d %Hh"};
    static constexpr Timeframe H8{"H8", "H8", 28800, "8 hours", timeframe_table::H8Days, 365, "%d %Hh"};
    static constexpr Timeframe D1{"D1", "D1", 86400, "1 day", timeframe_table::D1Days, 1460, "%d/%m"};
    // The label differs from the code here: Find and the weekly branches of OpenTime and
    // NextOpenTime need "W1".
    static constexpr Timeframe W1{"W1", "S1 (semanal)", 604800, "1 week", timeframe_table::W1Days, 3650, "%d/%m/%y"};

    // The twelve entries in table order.
    static constexpr std::array<const Timeframe*, 12> Table = {&M1, &M2, &M3, &M5, &M10, &M15,
                                                               &M30, &H1, &H4, &H8, &D1, &W1};
    static constexpr std::array<const Timeframe*, 7> Classic = {&M1, &M5, &M15, &H1, &H4, &D1, &W1};
    // A reference, so its address equals that of M5 and pointer comparisons with Table entries
    // hold.
    static constexpr const Timeframe& Default = M5;
    static constexpr int QuickHistoryCandles = 200;

    // Code (ordinal, case-sensitive) -> entry.
    static const std::map<std::string_view, const Timeframe*>& All();

    // The entry with this code, or nullptr.
    static const Timeframe* Find(std::string_view code);

    // Days that hold about QuickHistoryCandles candles, within [1, historyDays].
    static int QuickHistoryDays(const Timeframe& timeframe, int historyDays);

    // "1 día", "5 días", "3 meses", "1 año", "2 años" …
    static std::string DescribeHistoryDays(int days);
};

}  // namespace vc::core::market
