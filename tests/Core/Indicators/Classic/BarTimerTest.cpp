/*
 * Checks the countdown to the close of the current candle. SecondsLeft and Length take the
 * timeframe, the candle's open and the current time in UTC seconds, and the cases cover candles
 * shortened or stretched by the 18:00 New York session open and by clock changes. Format, Progress
 * and IsWarning are tested separately on plain numbers of seconds, as the display, the elapsed
 * share and the alert derived from the time left.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/Indicators/Classic/BarTimer.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Market/Timeframes.h"
#include "Support/UtcTime.h"

using vc::core::market::Timeframe;
using vc::core::market::Timeframes;
using vc::core::indicators::BarTimer;
using vc::core::indicators::BarTimerSettings;
using vc::test::Utc;

namespace {

// The field order matters, since the table below fills the cases by position. The timeframe is
// held as a pointer to one of the static Timeframes, and left and length are in seconds.
struct LeftCase {
    const char* what;
    const Timeframe* tf;
    double open;
    double now;
    double left;
    double length;
};

TEST(BarTimerTest, SecondsLeftRunsToTheNextCandlesOpen) {
    // The boundary belongs to the new candle: at 12:10 the M5 candle opened at 12:05 shows 300
    // again, not 0. The H4 candle opened at 20:00 UTC in July ends at the 22:00 session open, so
    // it lasts 7200 s instead of 14400. The D1 candle of 9 March opens at 23:00 UTC and the next
    // one at 22:00 UTC, which makes 23 h or 82800 s.
    const LeftCase cases[] = {
        {"M5 mid-candle", &Timeframes::M5, Utc(2024, 7, 15, 12, 5), Utc(2024, 7, 15, 12, 7, 31), 149, 300},
        {"M5 exactly at the open: full length", &Timeframes::M5, Utc(2024, 7, 15, 12, 5), Utc(2024, 7, 15, 12, 5), 300, 300},
        {"M5 one length after the open: full length again", &Timeframes::M5, Utc(2024, 7, 15, 12, 5),
         Utc(2024, 7, 15, 12, 10), 300, 300},
        {"M5 past the close wraps into the following candle", &Timeframes::M5, Utc(2024, 7, 15, 12, 5),
         Utc(2024, 7, 15, 12, 11), 240, 300},
        {"M5 before the open counts to the next boundary", &Timeframes::M5, Utc(2024, 7, 15, 12, 5),
         Utc(2024, 7, 15, 12, 4, 55), 5, 300},
        {"H1", &Timeframes::H1, Utc(2024, 7, 15, 13), Utc(2024, 7, 15, 13, 57, 54.8), 125.2, 3600},
        // the first H4 candle of a session opens at 18:00 New York and closes at the next epoch
        // boundary, 00:00 UTC: 2 h in summer, 1 h in winter
        {"H4 first candle, summer", &Timeframes::H4, Utc(2024, 7, 15, 22), Utc(2024, 7, 15, 22, 30), 5400, 7200},
        {"H4 first candle, winter", &Timeframes::H4, Utc(2024, 1, 15, 23), Utc(2024, 1, 15, 23, 10), 3000, 3600},
        {"H4 candle cut by the session open", &Timeframes::H4, Utc(2024, 7, 16, 20), Utc(2024, 7, 16, 21), 3600, 7200},
        {"H4 regular candle", &Timeframes::H4, Utc(2024, 7, 16, 0), Utc(2024, 7, 16, 2, 57, 55), 3725, 14400},
        {"H8 first candle", &Timeframes::H8, Utc(2024, 7, 15, 22), Utc(2024, 7, 15, 23), 3600, 7200},
        {"H8 last candle lasts 6 h", &Timeframes::H8, Utc(2024, 7, 16, 16), Utc(2024, 7, 16, 16), 21600, 21600},
        {"H4 first candle on the spring switch day", &Timeframes::H4, Utc(2024, 3, 10, 22), Utc(2024, 3, 10, 22, 15),
         6300, 7200},
        // daily candles run from one session open to the next: 23 h and 25 h on switch days
        {"D1 spring switch day", &Timeframes::D1, Utc(2024, 3, 9, 23), Utc(2024, 3, 10, 21), 3600, 82800},
        {"D1 autumn switch day", &Timeframes::D1, Utc(2024, 11, 2, 22), Utc(2024, 11, 3, 22), 3600, 90000},
        {"W1", &Timeframes::W1, Utc(2024, 7, 14, 22), Utc(2024, 7, 19, 21), 2 * 86400 + 3600, 604800},
    };
    for (const LeftCase& c : cases) {
        // The time left needs a tolerance because of fractional times such as 54.8 s, while the
        // length is a whole number of seconds and is compared exactly.
        EXPECT_NEAR(BarTimer::SecondsLeft(*c.tf, c.open, c.now), c.left, 1e-6) << c.what;
        EXPECT_EQ(BarTimer::Length(*c.tf, c.open, c.now), c.length) << c.what;
    }
}

TEST(BarTimerTest, Format) {
    // Fractions round up, so 59.01 becomes 60 and shows 01:00, while 59.0 stays 00:59. Hours
    // appear from 3600 s on, without a leading zero and without wrapping at 24. Negative times
    // show as zero.
    const std::pair<double, const char*> cases[] = {
        {4.2, "00:05"},   {59.01, "01:00"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {247.2, "04:08"},
        {0, "00:00"},     {-3, "00:00"},    {36000, "10:00:00"}, {90000, "25:00:00"}, {59.0, "00:59"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(BarTimer::Format(seconds), text) << seconds;
}

TEST(BarTimerTest, Progress) {
    EXPECT_DOUBLE_EQ(BarTimer::Progress(300, 300), 0.0);
    // The elapsed share is 1 - 75 / 300 = 0.75.
    EXPECT_DOUBLE_EQ(BarTimer::Progress(75, 300), 0.75);
    EXPECT_DOUBLE_EQ(BarTimer::Progress(0, 300), 1.0);
    // More time left than the length would give 1 - 400 / 300, about -0.33, and a negative time
    // left would give more than 1. Both are clamped to the range 0 to 1.
    EXPECT_DOUBLE_EQ(BarTimer::Progress(400, 300), 0.0);
    EXPECT_DOUBLE_EQ(BarTimer::Progress(-5, 300), 1.0);
}

TEST(BarTimerTest, WarningHoldsInTheLastSeconds) {
    BarTimerSettings ten;
    ten.WarningSeconds = 10;
    // The threshold itself counts: exactly 10 s left already warns.
    EXPECT_TRUE(BarTimer::IsWarning(ten, 10.0));
    EXPECT_TRUE(BarTimer::IsWarning(ten, 0.5));
    EXPECT_FALSE(BarTimer::IsWarning(ten, 10.01));
    BarTimerSettings never;
    never.WarningSeconds = 0;
    // Zero or less turns the warning off. A bare comparison would fire here, since 0 <= 0 and,
    // below, -10 <= -5.
    EXPECT_FALSE(BarTimer::IsWarning(never, 0.0));
    never.WarningSeconds = -5;
    EXPECT_FALSE(BarTimer::IsWarning(never, -10.0));
}

}  // namespace
