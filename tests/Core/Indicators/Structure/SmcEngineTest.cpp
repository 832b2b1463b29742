#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Indicators/Structure/SmcEngine.h"

namespace smc_engine_test {

using namespace vc::core::indicators;

namespace {

struct Hlc {
    double High, Low, Close;
};

constexpr std::chrono::year_month_day Day{std::chrono::year{2024}, std::chrono::month{3}, std::chrono::day{4}};

// Each bar opens at the previous close (the first at its own close), one minute apart, all on one day.
void Feed(SmcEngine& engine, const std::vector<Hlc>& bars) {
    double open = bars.empty() ? 0 : bars.front().Close;
    for (const Hlc& b : bars) {
        const double time = 60.0 * static_cast<double>(engine.Bars().size());
        engine.Process(SmcBar{time, open, b.High, b.Low, b.Close, Day});
        open = b.Close;
    }
}

// A swing around 100 whose amplitude and period change slowly, so that every scale finds pivots.
std::vector<Hlc> Waves(int count) {
    std::vector<Hlc> bars;
    for (int i = 0; i < count; ++i) {
        const double mid = 100 + (4 + (i % 97) / 20.0) * std::sin(i * 0.31) + 2 * std::sin(i * 0.047);
        bars.push_back({mid + 0.5 + 0.1 * (i % 3), mid - 0.5 - 0.1 * (i % 2), mid + 0.2 * std::sin(i * 1.7)});
    }
    return bars;
}

std::vector<StructureBreak> Of(const SmcEngine& engine, bool internal) {
    std::vector<StructureBreak> found;
    for (const StructureBreak& b : engine.StructureBreaks())
        if (b.IsInternal == internal) found.push_back(b);
    return found;
}

// Swing scale of 2: a low at bar 0 (9), a high at 2 (12), a low at 5 (8). Bar 5 closes below 9 (the
// first break: BOS), bar 8 above 12 (CHoCH), bar 10 below 8 (CHoCH); bar 12 closes below 8 again
// after bar 11 closed above it.
const std::vector<Hlc> Zigzag = {{10, 9, 9.5},  {11, 10, 10.5}, {12, 11, 11.5}, {11, 10, 10.5}, {10, 9, 9.5},
                                 {9, 8, 8.5},   {10, 8.5, 9.5}, {11, 9, 10.5},  {13, 10, 12.8}, {12.9, 11, 11.5},
                                 {12, 7, 7.5},  {9, 7, 8.5},    {8.6, 6, 6.5}};

TEST(SmcEngineTest, ABreakOfStructureThenChangesOfCharacterAndEachPivotBrokenOnce) {
    SmcEngine engine(2);
    Feed(engine, Zigzag);
    const std::vector<StructureBreak> expected = {
        {false, false, false, 0, 5, 9},
        {false, true, true, 2, 8, 12},
        {false, false, true, 5, 10, 8},
    };
    EXPECT_EQ(Of(engine, false), expected);
    EXPECT_EQ(expected[0].Tag(), "BOS");
    EXPECT_EQ(expected[1].Tag(), "CHoCH");

    // Two bearish breaks in a row: the second is a BOS.
    SmcEngine twice(2);
    std::vector<Hlc> lower(Zigzag.begin(), Zigzag.begin() + 8);  // the bearish BOS of bar 5
    lower.push_back({10, 7.5, 7.8});                              // bar 8 closes below the low of bar 5
    Feed(twice, lower);
    ASSERT_EQ(Of(twice, false).size(), 2u);
    EXPECT_FALSE(Of(twice, false)[1].IsChoch);
    EXPECT_EQ(Of(twice, false)[1].PivotBar, 5);
    EXPECT_EQ(engine.SwingTrend(), SmcEngine::Bearish);
    const std::vector<SwingPoint> points = {{false, 0, 9, "HL"}, {true, 2, 12, "LH"}, {false, 5, 8, "LL"}, {true, 8, 13, "HH"}};
    EXPECT_EQ(engine.SwingPoints(), points);
    EXPECT_EQ(engine.TrailingTop(), 13);
    EXPECT_EQ(engine.TrailingTopBar(), 8);
    EXPECT_EQ(engine.TrailingBottom(), 6);  // lowest low since the pivot low of bar 5
    EXPECT_EQ(engine.TrailingBottomBar(), 12);
    EXPECT_EQ(engine.TrailingAnchorBar(), 8);
}

TEST(SmcEngineTest, EveryScaleReportsALowFirstAndNothingWithFewerThanItsSizePlusOneBars) {
    for (const int size : {1, 2, 5, 20}) {
        SCOPED_TRACE(size);
        SmcEngine falling(size);
        std::vector<Hlc> down;
        for (int i = 0; i < size; ++i) down.push_back({100.0 - i, 99.0 - i, 99.5 - i});
        Feed(falling, down);
        EXPECT_TRUE(falling.SwingPoints().empty());

        SmcEngine waves(size);
        Feed(waves, Waves(300));
        ASSERT_FALSE(waves.SwingPoints().empty());
        EXPECT_FALSE(waves.SwingPoints().front().IsHigh);
    }
}

TEST(SmcEngineTest, InternalBreaksNeedASwingPivotOfAnotherPrice) {
    const std::vector<Hlc> bars = Waves(600);
    struct Case {
        const char* Name;
        int SwingLength;
        bool InternalBreaks;
    };
    const Case cases[] = {
        {"no swing pivot yet", 400, false},
        {"swing pivots equal to the internal ones", SmcEngine::InternalLength, false},
        {"swing pivots of a longer scale", 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SmcEngine engine(c.SwingLength);
        Feed(engine, bars);
        EXPECT_EQ(!Of(engine, true).empty(), c.InternalBreaks);
    }
}

TEST(SmcEngineTest, TheWickFilterDropsInternalBreaksOfBarsWithEqualWicks) {
    std::vector<Hlc> bars = Waves(600);
    SmcEngine plain(20);
    Feed(plain, bars);
    const std::vector<StructureBreak> internal = Of(plain, true);
    ASSERT_FALSE(internal.empty());
    // Give the first breaking bar equal wicks within its own range.
    const std::size_t k = static_cast<std::size_t>(internal.front().BreakBar);
    const double open = bars[k - 1].Close;
    const double top = std::max(open, bars[k].Close), bottom = std::min(open, bars[k].Close);
    const double wick = std::min(bars[k].High - top, bottom - bars[k].Low);
    bars[k].High = top + wick;
    bars[k].Low = bottom - wick;

    SmcEngine unfiltered(20), filtered(20, 3, 0.1, true);
    Feed(unfiltered, bars);
    Feed(filtered, bars);
    const auto breaksAt = [k](const SmcEngine& e) {
        int n = 0;
        for (const StructureBreak& b : e.StructureBreaks()) n += b.IsInternal && b.BreakBar == static_cast<int>(k);
        return n;
    };
    EXPECT_GE(breaksAt(unfiltered), 1);
    EXPECT_EQ(breaksAt(filtered), 0);
    EXPECT_EQ(Of(filtered, false), Of(unfiltered, false));  // swing breaks are never filtered
}

TEST(SmcEngineTest, EqualLevelsWaitForTheAtrAndSkipASweep) {
    // A triangle wave whose highs (every 8 bars) and lows repeat exactly; the high of bar 248 is a
    // hundredth higher and so sweeps the one before it.
    std::vector<Hlc> bars;
    for (int i = 0; i < 400; ++i) {
        const double mid = 100 + std::abs(i % 8 - 4);
        bars.push_back({mid + (i == 248 ? 1.01 : 1), mid - 1, mid});
    }
    SmcEngine engine(50);
    Feed(engine, bars);
    ASSERT_FALSE(engine.EqualLevels().empty());
    bool afterSweep = false;
    for (const EqualLevel& e : engine.EqualLevels()) {
        EXPECT_GE(e.SecondBar + 3, 199) << e.SecondBar;  // found on bar 199 or later
        EXPECT_NE(e.SecondBar, 248);
        EXPECT_EQ(e.LabelBar, static_cast<int>((e.FirstBar + e.SecondBar) * 0.5 + 0.5));
        afterSweep = afterSweep || (e.FirstBar == 248 && e.FirstPrice == 105.01 && e.SecondPrice == 105);
    }
    EXPECT_LT(engine.EqualLevels().front().SecondBar + 3, 199 + 16);
    EXPECT_TRUE(afterSweep);
}

TEST(SmcEngineTest, PreviousPeriodsAreThoseOfTheLastFinishedDayWeekAndMonth) {
    using namespace std::chrono;
    SmcEngine engine(5);
    EXPECT_FALSE(engine.PreviousPeriod("day"));
    const auto bar = [&](year_month_day date, double high, double low) {
        engine.Process(SmcBar{60.0 * static_cast<double>(engine.Bars().size()), low, high, low, low, date});
    };
    const year_month_day fri{year{2024}, month{5}, day{31}}, mon{year{2024}, month{6}, day{3}};
    bar(fri, 10, 5);
    bar(fri, 12, 5);  // a tie keeps the first bar of the low
    bar(fri, 11, 6);
    EXPECT_FALSE(engine.PreviousPeriod("day"));
    bar(mon, 20, 15);
    EXPECT_EQ(engine.PreviousPeriod("day"), (PeriodLevels{12, 1, 5, 0}));
    EXPECT_EQ(engine.PreviousPeriod("week"), (PeriodLevels{12, 1, 5, 0}));
    EXPECT_EQ(engine.PreviousPeriod("month"), (PeriodLevels{12, 1, 5, 0}));
    bar(year_month_day{year{2024}, month{6}, day{4}}, 30, 1);
    EXPECT_EQ(engine.PreviousPeriod("day"), (PeriodLevels{20, 3, 15, 3}));
    EXPECT_EQ(engine.PreviousPeriod("week"), (PeriodLevels{12, 1, 5, 0}));
    EXPECT_THROW((void)engine.PreviousPeriod("year"), vc::core::common::KeyNotFoundError);
}

TEST(SmcEngineTest, ALengthBelowOneFailsTheFirstBar) {
    for (const auto& [swing, equal] : {std::pair{0, 3}, std::pair{-1, 3}, std::pair{50, 0}}) {
        SmcEngine engine(swing, equal);
        EXPECT_THROW(Feed(engine, {{1, 0, 0.5}}), vc::core::common::ArgumentOutOfRangeError) << swing << " " << equal;
    }
    SmcEngine huge(2147483647, 2147483647);
    Feed(huge, Waves(50));
    EXPECT_TRUE(huge.SwingPoints().empty());
}

}  // namespace

}  // namespace smc_engine_test
