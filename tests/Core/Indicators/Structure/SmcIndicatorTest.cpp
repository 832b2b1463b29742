/*
 * Checks the way from candles to drawn segments, markers and zones, comparing exact times, prices
 * and colours. Two routes lead there. ComputeClosed takes a candle list whose last entry is still
 * forming, so a test needs one candle more than it wants evaluated. BuildOverlay takes an
 * SmcEngine that has already been fed, here with the fixed bars of Zigzag, plus the open time of
 * the last bar and the candle length in seconds. The static helpers for the trading date, the
 * choice of breaks and the alpha of a colour are also called directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Common/TimeZones.h"
#include "Core/Indicators/Structure/SmcIndicator.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/UtcTime.h"

namespace smc_indicator_test {

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;
using vc::test::Utc;

namespace {

std::chrono::year_month_day Date(int y, unsigned m, unsigned d) {
    return std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

IndicatorInput M5(const std::vector<FootprintCandle>& candles) {
    return {candles, vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5};
}

// With a day start of 18, a candle at or after 18:00 New York time gets the next calendar date.
// The rows sit in pairs just before and exactly on the boundary, so the boundary itself must count
// as the new day. The date is plain calendar arithmetic: 18:00 on Friday 8 March gives Saturday 9
// March, with no jump over the weekend.
TEST(SmcIndicatorTest, TradingDatesTurnAt18NewYorkTimeInBothSeasons) {
    struct Case {
        double Time;
        int DayStartsAt;
        std::chrono::year_month_day Expected;
    };
    // For the midnight rows the offset is the one before the switch at 02:00: on 10 March midnight
    // is 05:00 UTC (still standard time), on 3 November it is 04:00 UTC (still daylight time).
    const Case cases[] = {
        // 10 March 2024: daylight time from 02:00; 18:00 EDT is 22:00 UTC.
        {Utc(2024, 3, 10, 21, 55), 18, Date(2024, 3, 10)},
        {Utc(2024, 3, 10, 22, 0), 18, Date(2024, 3, 11)},
        // 3 November 2024: standard time from 02:00; 18:00 EST is 23:00 UTC.
        {Utc(2024, 11, 3, 22, 55), 18, Date(2024, 11, 3)},
        {Utc(2024, 11, 3, 23, 0), 18, Date(2024, 11, 4)},
        // Friday before the March switch, still standard time.
        {Utc(2024, 3, 8, 22, 59), 18, Date(2024, 3, 8)},
        {Utc(2024, 3, 8, 23, 0), 18, Date(2024, 3, 9)},
        // From midnight: the New York calendar date.
        {Utc(2024, 3, 10, 4, 59), 0, Date(2024, 3, 9)},
        {Utc(2024, 3, 10, 5, 0), 0, Date(2024, 3, 10)},
        {Utc(2024, 11, 3, 3, 59), 0, Date(2024, 11, 2)},
        {Utc(2024, 11, 3, 4, 0), 0, Date(2024, 11, 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmcIndicator::TradingDateOf(c.Time, c.DayStartsAt), c.Expected) << c.Time << " " << c.DayStartsAt;
    EXPECT_EQ(SmcIndicator::ExchangeZone().Name(), "America/New_York");
    // A time far beyond any calendar date has to end in the program's own error instead of a
    // meaningless date.
    EXPECT_THROW((void)SmcIndicator::TradingDateOf(1e300, 18), vc::core::common::OutOfRangeError);
}

TEST(SmcIndicatorTest, PreviousDayWeekAndMonthLinesSwitchAtThe18OClockCandle) {
    // Friday 29 March 2024, then Sunday 31 March at 17:55 and 18:00 New York time (daylight time):
    // the 18:00 candle opens Monday 1 April's trading day, a new week and a new month.
    std::vector<FootprintCandle> candles = {
        FootprintCandle(Utc(2024, 3, 29, 14, 0), 5000, 5010, 4990, 5000, 0.25),
        FootprintCandle(Utc(2024, 3, 31, 21, 55), 5000, 5005, 4995, 5000, 0.25),
        FootprintCandle(Utc(2024, 3, 31, 22, 0), 5000, 5003, 4998, 5000, 0.25),
        FootprintCandle(Utc(2024, 3, 31, 22, 5), 5000, 5001, 4999, 5000, 0.25),
    };
    SmcSettings settings;
    settings.ShowDaily = settings.ShowWeekly = settings.ShowMonthly = true;
    // Runs the indicator on the first `count` candles, so `count - 1` of them are closed, and
    // lists the lines as label@price. It captures the settings by reference, so the later change
    // of DayStartsAt applies to the next call.
    const auto labels = [&](std::size_t count) {
        const std::vector<FootprintCandle> shown(candles.begin(), candles.begin() + static_cast<std::ptrdiff_t>(count));
        std::vector<std::string> found;
        const Overlay overlay = SmcIndicator().ComputeClosed(M5(shown), settings);
        for (const Segment& s : overlay.Segments())
            found.push_back(s.Label + "@" + std::to_string(static_cast<int>(s.StartPrice)));
        return found;
    };
    // Closed: Friday and Sunday 17:55; the 18:00 candle is the forming one.
    EXPECT_EQ(labels(3), (std::vector<std::string>{"PDH@5010", "PDL@4990"}));
    // Now the 18:00 candle is closed and opens 1 April. The previous day is Sunday alone (5005 and
    // 4995), while the previous week and month also hold Friday and so keep its wider 5010 and
    // 4990.
    EXPECT_EQ(labels(4), (std::vector<std::string>{"PDH@5005", "PDL@4995", "PWH@5010", "PWL@4990", "PMH@5010",
                                                   "PML@4990"}));
    const Overlay last = SmcIndicator().ComputeClosed(M5(candles), settings);
    const double end = Utc(2024, 3, 31, 22, 0) + 300;  // the close of the last closed candle
    for (const Segment& s : last.Segments()) {
        EXPECT_EQ(s.EndTime, end);
        EXPECT_TRUE(s.Dashed);
    }
    // A line starts at the candle that made the level, here the 17:55 one with the high of 5005,
    // not at the start of the new period.
    EXPECT_EQ(last.Segments()[0].StartTime, Utc(2024, 3, 31, 21, 55));
    EXPECT_EQ(last.Segments()[0].Color, "#ff2f81f7");

    // Friday becomes the previous day again, and since 18:00 on Sunday is still 31 March, neither
    // the week nor the month has ended.
    settings.DayStartsAt = 0;  // the calendar date: Sunday's two candles are one day
    EXPECT_EQ(labels(4), (std::vector<std::string>{"PDH@5010", "PDL@4990"}));
}

// Thirteen five-minute candles, each opening at the previous close, so bar n starts at n × 300
// seconds. The times expected below are read that way: 1500 is bar 5 and 2400 is bar 8.
std::vector<FootprintCandle> Zigzag() {
    const double bars[][3] = {{10, 9, 9.5},   {11, 10, 10.5}, {12, 11, 11.5}, {11, 10, 10.5}, {10, 9, 9.5},
                              {9, 8, 8.5},    {10, 8.5, 9.5}, {11, 9, 10.5},  {13, 10, 12.8}, {12.9, 11, 11.5},
                              {12, 7, 7.5},   {9, 7, 8.5},    {8.6, 6, 6.5}};
    std::vector<FootprintCandle> candles;
    double open = 9.5;
    for (const auto& b : bars) {
        candles.emplace_back(300.0 * static_cast<double>(candles.size()), open, b[0], b[1], b[2], 0.25);
        open = b[2];
    }
    return candles;
}

// Swing length 2 makes pivots appear within these few bars. One date for the whole series means
// that no day, week or month ever finishes, so no previous-period levels arise.
SmcEngine ZigzagEngine() {
    SmcEngine engine(2);
    for (const FootprintCandle& c : Zigzag())
        engine.Process(SmcBar{c.OpenTime(), c.Open(), c.High(), c.Low(), c.Close(), Date(2024, 3, 4)});
    return engine;
}

TEST(SmcIndicatorTest, TheOverlayDrawsSwingBreaksPointsStrongAndWeakLinesAndZones) {
    SmcSettings settings;
    settings.ShowInternal = false;
    settings.ShowSwingPoints = true;
    settings.ShowZones = true;
    // 3600 is the open of bar 12, the last one; the lines that run to the right edge end one
    // candle later, at 3900.
    const Overlay overlay = SmcIndicator::BuildOverlay(ZigzagEngine(), settings, 3600, 300);
    const std::string bull = "#ff089981", bear = "#fff23645";
    // A bearish BOS of the first low (9) at bar 5, then two changes of character.
    const std::vector<Segment> segments = {
        {0, 9, 1500, 9, bear, 2, false, ""},
        {600, 12, 2400, 12, bull, 2, false, ""},
        {1500, 8, 3000, 8, bear, 2, false, ""},
        {2400, 13, 3900, 13, bear, 1, false, "Strong High"},
        {3600, 6, 3900, 6, bull, 1, false, "Weak Low"},
    };
    EXPECT_EQ(overlay.Segments(), segments);
    // Three break labels come first, then four swing points. A break label sits on the bar halfway
    // along its line, rounded down: bars 5 and 10 give 7.5, so bar 7 at 2100.
    ASSERT_EQ(overlay.Markers().size(), 7u);
    EXPECT_EQ(overlay.Markers()[0], (Marker{600, 9, "text", bear, "BOS", -1, 5, 0, 0}));
    EXPECT_EQ(overlay.Markers()[1], (Marker{1500, 12, "text", bull, "CHoCH", 1, 5, 0, 0}));
    EXPECT_EQ(overlay.Markers()[2], (Marker{2100, 8, "text", bear, "CHoCH", -1, 5, 0, 0}));
    EXPECT_EQ(overlay.Markers()[3], (Marker{0, 9, "text", bull, "HL", -1, 5, 0, 0}));
    EXPECT_EQ(overlay.Markers()[6], (Marker{2400, 13, "text", bear, "HH", 1, 5, 0, 0}));
    // The zones divide the range 6..13: the top 5 % (12.65..13), a 5 % band around the middle
    // (9.325..9.675) and the bottom 5 % (6..6.35). They begin at bar 8 and have no end.
    const std::vector<Zone> zones = {
        {2400, std::nullopt, 0.95 * 13 + 0.05 * 6, 13, "#28f23645", bear, "Premium"},
        {2400, std::nullopt, 0.525 * 6 + 0.475 * 13, 0.525 * 13 + 0.475 * 6, "#288b949e", "#ff8b949e", "Equilibrium"},
        {2400, std::nullopt, 6, 0.95 * 6 + 0.05 * 13, "#28089981", bull, "Discount"},
    };
    EXPECT_EQ(overlay.Zones(), zones);

    settings.ShowSwing = false;  // also hides the swing points
    settings.ShowStrongWeak = false;
    settings.ShowZones = false;
    const Overlay bare = SmcIndicator::BuildOverlay(ZigzagEngine(), settings, 3600, 300);
    EXPECT_TRUE(bare.Segments().empty());
    EXPECT_TRUE(bare.Markers().empty());
}

TEST(SmcIndicatorTest, NoCandlesGiveTheSharedEmptyOverlayAndOneCandleAnEmptyOne) {
    const std::vector<FootprintCandle> none;
    EXPECT_EQ(SmcIndicator().ComputeClosed(M5(none), SmcSettings{}), Overlay::Empty());
    // Two candles, of which the second is forming, so exactly one is evaluated.
    const std::vector<FootprintCandle> one = {FootprintCandle(0, 1, 2, 0, 1, 0.25), FootprintCandle(300, 1, 2, 0, 1, 0.25)};
    const Overlay overlay = SmcIndicator().ComputeClosed(M5(one), SmcSettings{});
    EXPECT_TRUE(overlay.IsEmpty());
}

TEST(SmcIndicatorTest, WhichBreaksAreWanted) {
    struct Case {
        std::optional<std::string> Show;
        bool Bos, Choch;
    };
    // The comparison is case-sensitive, and a text that is not recognised, like a null, behaves as
    // "bos".
    const Case cases[] = {{"all", true, true}, {"bos", true, false}, {"choch", false, true},
                          {"ALL", true, false}, {std::nullopt, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(SmcIndicator::Wanted(false, c.Show), c.Bos) << c.Show.value_or("null");
        EXPECT_EQ(SmcIndicator::Wanted(true, c.Show), c.Choch) << c.Show.value_or("null");
    }
}

TEST(SmcIndicatorTest, WithAlphaSetsTheAlphaOfEveryReadableColourForm) {
    struct Case {
        const char* Color;
        const char* Expected;
    };
    // An alpha of 40 is 28 in hex and replaces an alpha already there. Short forms have their
    // digits doubled, and in the four-digit form the leading alpha digit is dropped: #8abc gives
    // aabbcc.
    const Case cases[] = {
        {"#ff089981", "#28089981"}, {"#FF089981", "#28089981"}, {"089981", "#28089981"},
        {"#fff", "#28ffffff"},      {"#8abc", "#28aabbcc"},
        {"#zzzzzzzz", "#28zzzzzz"},  // unreadable but long enough: the last six characters, drawn magenta
    };
    for (const Case& c : cases) EXPECT_EQ(SmcIndicator::WithAlpha(c.Color, 40), c.Expected) << c.Color;
    for (const char* bad : {"", "zz", "#12"})
        EXPECT_THROW((void)SmcIndicator::WithAlpha(bad, 40), vc::core::common::ArgumentOutOfRangeError) << bad;

    // A short colour no longer fails the zones.
    SmcSettings settings;
    settings.ShowZones = true;
    settings.BullishColor = "#0f0";
    const Overlay overlay = SmcIndicator::BuildOverlay(ZigzagEngine(), settings, 3600, 300);
    // The third zone is Discount, the one filled with the bullish colour. The unusable "zz" below
    // makes the whole BuildOverlay call throw, not just that zone.
    ASSERT_EQ(overlay.Zones().size(), 3u);
    EXPECT_EQ(overlay.Zones()[2].FillColor, "#2800ff00");
    settings.BullishColor = "zz";
    EXPECT_THROW((void)SmcIndicator::BuildOverlay(ZigzagEngine(), settings, 3600, 300),
                 vc::core::common::ArgumentOutOfRangeError);
}

}  // namespace

}  // namespace smc_indicator_test
