#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Indicators/Classic/AdrIndicator.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Support/IndicatorInputs.h"
#include "Support/PriceSeries.h"

using namespace vc::core::indicators;
using vc::test::CandlesOf;
using vc::test::InputOver;
using vc::test::Ohlc;
using Day = AdrIndicator::Day;

namespace {

constexpr double Monday = 1709510400;  // 4 March 2024, 00:00 UTC
constexpr double Hour = 3600;

// Days of two hourly candles from Monday 00:00 UTC on: each day's two candles, in order.
std::vector<vc::core::market::FootprintCandle> TwoCandleDays(const std::vector<std::pair<Ohlc, Ohlc>>& days) {
    std::vector<vc::core::market::FootprintCandle> candles;
    for (size_t d = 0; d < days.size(); ++d) {
        const double start = Monday + 86400.0 * static_cast<double>(d);
        for (const auto& c : CandlesOf({days[d].first, days[d].second}, start, Hour)) candles.push_back(c);
    }
    return candles;
}

// Ranges 15, 40, 50.5, then a current day of range 33 opening at 150.
const std::vector<std::pair<Ohlc, Ohlc>> FourDays = {
    {{100, 105, 95, 100}, {100, 110, 100, 100}},
    {{100, 120, 90, 110}, {110, 130, 100, 120}},
    {{120, 150, 110, 140}, {140, 160.5, 120, 150}},
    {{150, 170, 140, 160}, {160, 173, 145, 165}},
};

TEST(AdrTest, DaysAreCutAtAFixedUtcHourWhateverNewYorkClocksDo) {
    // Friday 8 March and Monday 11 March 2024, either side of New York's switch to summer time on
    // the 10th: 21:59 and 22:00 UTC.
    const auto candles = CandlesOf({{1, 2, 0, 1}, {1, 3, 1, 2}, {2, 4, 1, 3}, {3, 5, 2, 4}}, 0, 0);
    std::vector<vc::core::market::FootprintCandle> timed;
    const double times[] = {1709935140, 1709935200, 1710194340, 1710194400};
    for (size_t i = 0; i < 4; ++i) {
        const auto& c = candles[i];
        timed.emplace_back(times[i], c.Open(), c.High(), c.Low(), c.Close(), 0.25);
    }
    const std::vector<Day> at22 = AdrIndicator::GroupByDay(timed, 22);
    ASSERT_EQ(at22.size(), 4u);
    EXPECT_EQ(at22[1], (Day{1, 1, 1, 3, 1}));
    const std::vector<Day> atMidnight = AdrIndicator::GroupByDay(timed, 0);
    ASSERT_EQ(atMidnight.size(), 2u);
    EXPECT_EQ(atMidnight[0], (Day{0, 1, 1, 3, 0}));
    EXPECT_EQ(atMidnight[1], (Day{2, 3, 2, 5, 1}));
}

TEST(AdrTest, TheAverageLeavesOutTheFirstDayAndTakesUpToDaysBefore) {
    const std::vector<Day> days = {{0, 0, 0, 10, 0}, {1, 1, 0, 20, 0}, {2, 2, 0, 30, 0}, {3, 3, 0, 43, 0}, {4, 4, 0, 1, 0}};
    const struct {
        int Index;
        int Days;
        std::optional<double> Average;
    } cases[] = {
        {0, 14, std::nullopt}, {1, 14, std::nullopt}, {2, 14, 20},     {4, 14, 31},  // three earlier days
        {4, 2, 36.5},          {4, 1, 43},            {4, 0, std::nullopt}, {4, -1, std::nullopt},
        {4, 2147483647, 31},   {4, -2147483647 - 1, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AdrIndicator::AdrBefore(days, c.Index, c.Days), c.Average) << c.Index << " " << c.Days;
    // A list of one day may average its own first day, but has none before it.
    EXPECT_EQ(AdrIndicator::AdrBefore(std::vector<Day>{days[0]}, 0, 14), std::nullopt);
}

TEST(AdrTest, TheCurrentDayGetsLabelledLevelsAroundItsOpen) {
    const auto candles = TwoCandleDays(FourDays);
    const IndicatorInput input = InputOver(candles);  // M1: the lines end a minute after the last open
    const AdrIndicator adr;
    const Overlay live = adr.ComputeLive(input, AdrSettings{});
    ASSERT_EQ(live.Segments().size(), 3u);
    const double start = Monday + 3 * 86400.0;
    const double end = start + Hour + 60;
    EXPECT_EQ(live.Segments()[0], (Segment{start, 172.625, end, 172.625, "#fff2cc60", 1, true, "ADR 45.25 · hoy 73%"}));
    EXPECT_EQ(live.Segments()[1], (Segment{start, 127.375, end, 127.375, "#fff2cc60", 1, true, ""}));
    EXPECT_EQ(live.Segments()[2], (Segment{start, 150, end, 150, "#fff2cc60", 1, true, ""}));

    // The closed part leaves the last closed day to the live part; the first day has no earlier
    // days and the second averages none, so levels start on the third day, unlabelled.
    AdrSettings wide;
    wide.LevelPercent = 100;
    wide.LineWidth = 4;
    wide.ShowOpen = false;
    const Overlay closed = adr.ComputeClosed(input, wide);
    ASSERT_EQ(closed.Segments().size(), 2u);
    const double third = Monday + 2 * 86400.0;
    EXPECT_EQ(closed.Segments()[0], (Segment{third, 160, third + Hour + 60, 160, "#fff2cc60", 4, true, ""}));
    EXPECT_EQ(closed.Segments()[1], (Segment{third, 80, third + Hour + 60, 80, "#fff2cc60", 4, true, ""}));

    // The open line stays 1 px wide whatever the width.
    wide.ShowOpen = true;
    const Overlay withOpen = adr.ComputeLive(input, wide);
    ASSERT_EQ(withOpen.Segments().size(), 3u);
    EXPECT_EQ(withOpen.Segments()[0].Width, 4);
    EXPECT_EQ(withOpen.Segments()[2].Width, 1);
}

TEST(AdrTest, AFormingCandleThatOpensADayDrawsTheDayItClosesToo) {
    auto candles = TwoCandleDays(FourDays);
    candles.emplace_back(Monday + 4 * 86400.0, 165, 166, 164, 165, 0.25);
    const Overlay live = AdrIndicator().ComputeLive(InputOver(candles), AdrSettings{});
    ASSERT_EQ(live.Segments().size(), 6u);
    EXPECT_EQ(live.Segments()[0].Label, "");  // the day just closed
    EXPECT_NEAR(live.Segments()[3].StartPrice, 165 + 0.5 * (40 + 50.5 + 33) / 3, 1e-9);
    EXPECT_EQ(live.Segments()[3].Label, "ADR 41.17 · hoy 5%");
    EXPECT_TRUE(AdrIndicator().ComputeLive(InputOver({}), AdrSettings{}).IsEmpty());
}

TEST(AdrTest, AZeroAverageLeavesThePercentageOut) {
    EXPECT_EQ(AdrIndicator::Label(45.25, 33, 0.25), "ADR 45.25 · hoy 73%");
    EXPECT_EQ(AdrIndicator::Label(0, 0, 0.25), "ADR 0.00");
    EXPECT_EQ(AdrIndicator::Label(0, 0, 0.1), "ADR 0.0");
    // Flat days: an average of 0 on the chart.
    const auto flat = TwoCandleDays({{{5, 5, 5, 5}, {5, 5, 5, 5}}, {{5, 5, 5, 5}, {5, 5, 5, 5}}, {{5, 5, 5, 5}, {5, 5, 5, 5}}});
    const Overlay live = AdrIndicator().ComputeLive(InputOver(flat), AdrSettings{});
    ASSERT_FALSE(live.Segments().empty());
    EXPECT_EQ(live.Segments()[0].Label, "ADR 0.00");
}

TEST(AdrTest, LegendAndHandEditedSettings) {
    const AdrIndicator adr;
    EXPECT_EQ(adr.Describe(AdrSettings{}), "(14)");
    EXPECT_EQ(adr.Describe(CrtSettings{}), "");
    const auto candles = TwoCandleDays(FourDays);
    for (int value : {0, -1, 2147483647, -2147483647 - 1}) {
        AdrSettings s;
        s.Days = s.LevelPercent = s.DayStartHourUtc = s.LineWidth = value;
        s.Color = "#fff";
        (void)adr.ComputeClosed(InputOver(candles), s);
        (void)adr.ComputeLive(InputOver(candles), s);
        s.Color.reset();
        s.Days = 14;
        const Overlay live = adr.ComputeLive(InputOver(candles), s);
        for (const Segment& segment : live.Segments()) EXPECT_EQ(segment.Color, "");
    }
}

}  // namespace
