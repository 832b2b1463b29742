/*
 * Checks how an instant in UTC seconds maps to the candle that holds it and to the next candle's
 * open. Short timeframes use a plain epoch grid; longer ones also depend on a session clock that
 * opens at 18:00 New York, 22:00 UTC in summer and 23:00 in winter. OpenTime and NextOpenTime must
 * agree with each other over daylight saving switches, and their results are compared as exact
 * doubles. The remaining tests fix the duration codes, the timeframe table and the time labels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Common/Errors.h"
#include "Core/Market/Timeframes.h"
#include "Support/UtcTime.h"

using vc::core::market::Timeframe;
using vc::core::market::Timeframes;
using vc::test::Utc;

namespace {

// A row shared by the OpenTime and NextOpenTime tests: t and expected are UTC seconds, and
// expected is the open of the candle holding t in one test and the open after it in the other.
struct OpenCase {
    const Timeframe* tf;
    double t;
    double expected;
    const char* what;
};

// For intraday timeframes above M15 the expected open is the later of the epoch grid and the
// session open. H4 at 23:30 on 15 July has the grid point 20:00, but the session opened at 22:00,
// so 22:00 wins; at 00:30 the grid point 00:00 is later and wins.
TEST(TimeframeTest, OpenTime) {
    const OpenCase cases[] = {
        // epoch-aligned up to M15, no session clipping
        {&Timeframes::M1, Utc(2024, 7, 15, 12, 0, 59.999), Utc(2024, 7, 15, 12, 0), "M1 sub-second"},
        {&Timeframes::M5, Utc(2024, 7, 15, 12, 7, 31), Utc(2024, 7, 15, 12, 5), "M5"},
        {&Timeframes::M15, Utc(2024, 7, 15, 12, 7, 31), Utc(2024, 7, 15, 12, 0), "M15"},
        {&Timeframes::M15, Utc(2024, 7, 15, 22, 10), Utc(2024, 7, 15, 22, 0), "M15 at the session open"},
        // longer intraday candles never open before the session open (18:00 New York)
        {&Timeframes::M30, Utc(2024, 7, 15, 22, 45), Utc(2024, 7, 15, 22, 30), "M30"},
        {&Timeframes::H1, Utc(2024, 7, 15, 22, 30), Utc(2024, 7, 15, 22, 0), "H1"},
        {&Timeframes::H4, Utc(2024, 7, 15, 22, 30), Utc(2024, 7, 15, 22, 0), "H4 first candle, summer"},
        {&Timeframes::H4, Utc(2024, 7, 15, 23, 30), Utc(2024, 7, 15, 22, 0), "H4 still first candle"},
        {&Timeframes::H4, Utc(2024, 7, 16, 0, 30), Utc(2024, 7, 16, 0, 0), "H4 second candle"},
        {&Timeframes::H4, Utc(2024, 7, 15, 21, 59), Utc(2024, 7, 15, 20, 0), "H4 before the open"},
        {&Timeframes::H4, Utc(2024, 1, 15, 23, 30), Utc(2024, 1, 15, 23, 0), "H4 first candle, winter"},
        {&Timeframes::H8, Utc(2024, 7, 15, 23, 0), Utc(2024, 7, 15, 22, 0), "H8 first candle"},
        {&Timeframes::H8, Utc(2024, 7, 16, 9, 0), Utc(2024, 7, 16, 8, 0), "H8 later candle"},
        // daily: the session open, 22:00 UTC in summer, 23:00 UTC in winter
        {&Timeframes::D1, Utc(2024, 7, 15, 21, 59, 59), Utc(2024, 7, 14, 22, 0), "D1 one second before"},
        {&Timeframes::D1, Utc(2024, 7, 15, 22, 0, 0), Utc(2024, 7, 15, 22, 0), "D1 at the open"},
        {&Timeframes::D1, Utc(2024, 1, 15, 22, 59, 59.5), Utc(2024, 1, 14, 23, 0), "D1 winter before"},
        {&Timeframes::D1, Utc(2024, 1, 15, 23, 0, 0), Utc(2024, 1, 15, 23, 0), "D1 winter at the open"},
        // DST switch days: spring forward 2024-03-10, fall back 2024-11-03
        {&Timeframes::D1, Utc(2024, 3, 10, 21, 30), Utc(2024, 3, 9, 23, 0), "D1 spring day, before"},
        {&Timeframes::D1, Utc(2024, 3, 10, 22, 0), Utc(2024, 3, 10, 22, 0), "D1 spring day, open"},
        {&Timeframes::D1, Utc(2024, 11, 3, 22, 30), Utc(2024, 11, 2, 22, 0), "D1 autumn day, before"},
        {&Timeframes::D1, Utc(2024, 11, 3, 23, 0), Utc(2024, 11, 3, 23, 0), "D1 autumn day, open"},
        {&Timeframes::H4, Utc(2024, 3, 10, 22, 10), Utc(2024, 3, 10, 22, 0), "H4 spring day"},
        // weekly: Sunday 18:00 New York
        {&Timeframes::W1, Utc(2024, 7, 14, 22, 0), Utc(2024, 7, 14, 22, 0), "W1 at the open"},
        {&Timeframes::W1, Utc(2024, 7, 17, 15, 0), Utc(2024, 7, 14, 22, 0), "W1 Wednesday"},
        {&Timeframes::W1, Utc(2024, 7, 19, 23, 0), Utc(2024, 7, 14, 22, 0), "W1 Friday 19:00 New York"},
        {&Timeframes::W1, Utc(2024, 7, 21, 21, 59, 59), Utc(2024, 7, 14, 22, 0), "W1 next Sunday 17:59:59"},
        {&Timeframes::W1, Utc(2024, 7, 21, 22, 0), Utc(2024, 7, 21, 22, 0), "W1 next week"},
        {&Timeframes::W1, Utc(2024, 3, 10, 21, 0), Utc(2024, 3, 3, 23, 0), "W1 spring Sunday, before"},
        {&Timeframes::W1, Utc(2024, 3, 10, 22, 0), Utc(2024, 3, 10, 22, 0), "W1 spring Sunday, open"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.tf->OpenTime(c.t), c.expected) << c.what;
}

TEST(TimeframeTest, EpochAlignedOpenEqualsTheRemainderFormNearEveryBoundary) {
    // Open times must match t - fmod(t, s) exactly: cached, downloaded and live candles share them.
    for (const Timeframe* tf : {&Timeframes::M1, &Timeframes::M3, &Timeframes::M5, &Timeframes::M15}) {
        const double s = tf->Seconds;
        for (double base : {0.0, 1721080800.0, 1.7e9 + 123456.0, 4102444800.0}) {
            // Rounds base down to a multiple of s and moves 17 candles on, so that even base 0
            // leaves room for positive times below the boundary. For M5 and base 0 this is 17 *
            // 300 = 5100.
            const double boundary = base - std::fmod(base, s) + 17 * s;
            // The nextafter values are the closest doubles on both sides of the boundary. The one
            // just under 5100 must still give 4800 for M5, so an implementation that rounds up by
            // a single bit fails here.
            for (double t : {boundary, std::nextafter(boundary, 0.0), std::nextafter(boundary, 1e18),
                             boundary + 0.001, boundary - 0.001, boundary + s / 2, boundary + 0.5}) {
                // Hexfloat shows the exact bits of t; in default decimal output the neighbouring
                // doubles would print alike.
                EXPECT_EQ(tf->OpenTime(t), t - std::fmod(t, s)) << tf->Code << " " << std::hexfloat << t;
            }
        }
    }
}

TEST(TimeframeTest, OpenTimeIsStableWhenThreadsAlternateSessions) {
    // The per-thread session cache must never answer for the wrong session.
    const double summer = Utc(2024, 7, 15, 23, 30), winter = Utc(2024, 1, 15, 23, 30);
    // All calls run on one thread and switch between July and January, so the session left by one
    // call is the wrong one for the next. The later rounds repeat this with the cache already
    // filled, and W1 must not pick up what D1 left behind.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Timeframes::D1.OpenTime(summer), Utc(2024, 7, 15, 22, 0));
        EXPECT_EQ(Timeframes::D1.OpenTime(winter), Utc(2024, 1, 15, 23, 0));
        EXPECT_EQ(Timeframes::W1.OpenTime(summer), Utc(2024, 7, 14, 22, 0));
        EXPECT_EQ(Timeframes::W1.OpenTime(winter), Utc(2024, 1, 14, 23, 0));
    }
}

TEST(TimeframeTest, SessionClock) {
    using namespace std::chrono;
    // Monday 10:00 and Sunday 19:00 New York both trade on Monday.
    EXPECT_EQ(Timeframe::TradingDate(Utc(2024, 7, 15, 14, 0)), year{2024} / July / 15);
    // 23:00 UTC is 19:00 in New York, past the 18:00 open, so the trading date moves on to Monday.
    // Two hours earlier, in the next check, it is 17:00 and the date is still Sunday the 14th.
    EXPECT_EQ(Timeframe::TradingDate(Utc(2024, 7, 14, 23, 0)), year{2024} / July / 15);
    EXPECT_EQ(Timeframe::TradingDate(Utc(2024, 7, 14, 21, 0)), year{2024} / July / 14);
    // A trading date opens on the evening before it: the session of the 15th starts on the 14th at
    // 18:00 New York.
    EXPECT_EQ(Timeframe::SessionOpenOf(year{2024} / July / 15), Utc(2024, 7, 14, 22, 0));
    EXPECT_EQ(Timeframe::SessionOpenOf(year{2024} / January / 15), Utc(2024, 1, 14, 23, 0));
}

// The next open cannot be computed as the open plus Seconds, because the session open cuts candles
// short and daylight saving changes the length of a day. From 9 March 23:00 to 10 March 22:00 UTC
// is 23 hours, and from 2 November 22:00 to 3 November 23:00 is 25. A time exactly on a boundary
// belongs to the candle that starts there, so 12:10 gives 12:15 for M5.
TEST(TimeframeTest, NextOpenTime) {
    const OpenCase cases[] = {
        {&Timeframes::M5, Utc(2024, 7, 15, 12, 7, 31), Utc(2024, 7, 15, 12, 10), "M5"},
        {&Timeframes::M5, Utc(2024, 7, 15, 12, 10), Utc(2024, 7, 15, 12, 15), "M5 at a boundary"},
        {&Timeframes::H4, Utc(2024, 7, 15, 22, 30), Utc(2024, 7, 16, 0, 0), "H4 first candle lasts 2 h in summer"},
        {&Timeframes::H4, Utc(2024, 1, 15, 23, 30), Utc(2024, 1, 16, 0, 0), "H4 first candle lasts 1 h in winter"},
        {&Timeframes::H4, Utc(2024, 7, 15, 20, 30), Utc(2024, 7, 15, 22, 0), "H4 last candle ends at the session open"},
        {&Timeframes::H8, Utc(2024, 7, 15, 23, 0), Utc(2024, 7, 16, 0, 0), "H8 first candle"},
        {&Timeframes::H8, Utc(2024, 7, 16, 17, 0), Utc(2024, 7, 16, 22, 0), "H8 last candle lasts 6 h"},
        {&Timeframes::D1, Utc(2024, 7, 15, 12, 0), Utc(2024, 7, 15, 22, 0), "D1 summer"},
        {&Timeframes::D1, Utc(2024, 3, 10, 12, 0), Utc(2024, 3, 10, 22, 0), "D1 spring day: 23 h session"},
        {&Timeframes::D1, Utc(2024, 11, 3, 12, 0), Utc(2024, 11, 3, 23, 0), "D1 autumn day: 25 h session"},
        {&Timeframes::W1, Utc(2024, 7, 17, 15, 0), Utc(2024, 7, 21, 22, 0), "W1"},
        {&Timeframes::W1, Utc(2024, 3, 7, 15, 0), Utc(2024, 3, 10, 22, 0), "W1 into summer time"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.tf->NextOpenTime(c.t), c.expected) << c.what;
}

TEST(TimeframeTest, NextOpenTimeIsWhereTheCandleChanges) {
    // Over weeks around both switch days, for every timeframe: the next open is a candle open, and
    // the last second before it still belongs to the candle of t.
    for (const auto& [code, tf] : Timeframes::All()) {
        // Fourteen days from each start take in the switch on 10 March or the one on 3 November,
        // with ordinary days on both sides.
        for (double start : {Utc(2024, 3, 4), Utc(2024, 10, 28)}) {
            // The step of 1234.5 s divides none of the candle lengths, so the probes drift through
            // the candles and do not keep hitting the same offset.
            for (double t = start; t < start + 14 * 86400.0; t += 1234.5) {
                const double next = tf->NextOpenTime(t);
                // ASSERT stops the test here, since the two checks below say nothing useful when
                // next does not lie after t.
                ASSERT_GT(next, t) << tf->Code;
                EXPECT_EQ(tf->OpenTime(next), next) << tf->Code << " " << t;
                // Catches a next that jumps over a candle: it would still be a valid open and pass
                // the check above, but the instant before it would belong to a later candle than
                // t.
                EXPECT_EQ(tf->OpenTime(next - 0.5), tf->OpenTime(t)) << tf->Code << " " << t;
            }
        }
    }
}

// Session-based timeframes need a calendar date, so a time with none must throw instead of giving
// a meaningless candle.
TEST(TimeframeTest, TimesOutsideTheCalendarAreRejectedWhereTheSessionClockIsNeeded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 253402300800 is midnight UTC at the start of year 10000. One second less, checked below, is
    // the last second of 9999 and still passes.
    EXPECT_THROW(Timeframes::D1.OpenTime(253402300800.0), vc::core::common::OutOfRangeError);
    EXPECT_THROW(Timeframes::W1.OpenTime(nan), vc::core::common::OutOfRangeError);
    EXPECT_THROW(Timeframes::H4.OpenTime(-1e12), vc::core::common::OutOfRangeError);
    EXPECT_NO_THROW(Timeframes::D1.OpenTime(253402300799.0));
    // 1e12 lies far beyond year 9999, yet the epoch grid only needs the remainder: 1e12 mod 300 =
    // 100, which leaves 999999999900.
    EXPECT_EQ(Timeframes::M5.OpenTime(1e12), 999999999900.0);  // no session clock needed
}

// Up to 365 the duration is given in days, and above that in years rounded to the nearest: 547 /
// 365 = 1.499 gives 1 Y, so the span requested can be shorter than the days asked for.
TEST(TimeframeTest, IbDuration) {
    const std::pair<int, const char*> cases[] = {{1, "1 D"},   {365, "365 D"}, {366, "1 Y"},
                                                 {547, "1 Y"}, {548, "2 Y"},   {730, "2 Y"}, {3650, "10 Y"}};
    for (const auto& [days, text] : cases) EXPECT_EQ(Timeframe::IbDuration(days), text) << days;
}

TEST(TimeframeTest, TableAndLookup) {
    ASSERT_EQ(Timeframes::All().size(), 12u);
    EXPECT_EQ(Timeframes::Find("W1"), &Timeframes::W1);
    EXPECT_EQ(Timeframes::W1.Label, "S1 (semanal)");
    // Lookup is case-sensitive and gives null for an unknown code, so the result must be checked
    // before use.
    EXPECT_EQ(Timeframes::Find("m5"), nullptr);
    EXPECT_EQ(&Timeframes::Default, &Timeframes::M5);
    EXPECT_EQ(Timeframes::M5, Timeframes::M5);
    EXPECT_NE(Timeframes::M1, Timeframes::M2);  // same options, different lists
    // Starting at 0 also requires the first entry to have a positive length; after it the table
    // must ascend strictly, with no two equal lengths.
    int previous = 0;
    for (const Timeframe* tf : Timeframes::Table) {
        EXPECT_GT(tf->Seconds, previous) << tf->Code;
        previous = tf->Seconds;
    }
    // Compares the whole text, so any change to H4's options, default or label format has to be
    // made here as well.
    EXPECT_EQ(Timeframes::H4.ToString(),
              "Timeframe { Code = H4, Label = H4, Seconds = 14400, IbBarSize = 4 hours, "
              "HistoryDaysOptions = [30, 60, 100, 180, 365], DefaultHistoryDays = 365, TimeLabelFormat = %d %Hh }");
}

TEST(TimeframeTest, TimeLabelsInTheTablesForms) {
    using namespace std::chrono;
    const year_month_day date{2025y, March, 7d};
    struct Case {
        std::string_view Format;
        int Hour, Minute;
        const char* Text;
    };
    // The last row covers the escapes: %% becomes one percent sign, while the unknown %q and a
    // lone % at the end are copied unchanged.
    for (const Case& c : {Case{Timeframes::M5.TimeLabelFormat, 9, 5, "09:05"}, Case{Timeframes::H4.TimeLabelFormat, 22, 0, "07 22h"},
                          Case{Timeframes::D1.TimeLabelFormat, 0, 0, "07/03"}, Case{Timeframes::W1.TimeLabelFormat, 0, 0, "07/03/25"},
                          Case{"100%% %q %", 1, 2, "100% %q %"}}) {
        EXPECT_EQ(Timeframe::FormatTimeLabel(c.Format, date, c.Hour, c.Minute), c.Text) << c.Format;
    }
    // The year is cut to two digits and padded with a zero, so 2000 gives 00 and not 0.
    EXPECT_EQ(Timeframe::FormatTimeLabel("%y", year_month_day{2000y, January, 1d}, 0, 0), "00");
}

}  // namespace
