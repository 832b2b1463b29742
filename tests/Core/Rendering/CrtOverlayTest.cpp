/*
 * Checks how CRT results become pixel boxes over the visible candles, which statuses are drawn,
 * how a box is labelled and what the backtest panel shows. The box tests share a fixed frame and a
 * result with fixed price levels, so they vary just the times, the status and the settings. Times
 * select columns and prices select rows, and the expected pixels are worked out by hand from those
 * two fixtures.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/Analysis/CrtBacktestResult.h"
#include "Core/Rendering/CrtOverlay.h"
#include "Core/Rendering/CrtStatsHud.h"
#include "Support/TestBars.h"

using vc::core::analysis::CrtBacktestResult;
using vc::core::analysis::CrtHit;
using vc::core::analysis::CrtResult;
using vc::core::analysis::CrtStatus;
using vc::core::indicators::CrtSettings;
using vc::core::rendering::CrtBacktestOutcome;
using vc::core::rendering::CrtBox;
using vc::core::rendering::CrtOverlay;
using vc::core::rendering::CrtStatsHud;
using vc::core::rendering::FootprintLayout;
using vc::test::FlatBars;

namespace {

// 20 candles 300 s apart from t = 0; candles 5 … 14 visible in columns 10 px apart.
FootprintLayout Layout() {
    // With no inset, candle i starts at x = (i - 5) * 10, and a price's row is centred at (440 -
    // price / 0.25) * 4 + 2. Changing a value here shifts the expected pixels in the tests below.
    FootprintLayout l;
    l.StartIndex = 5;
    l.EndIndex = 15;
    l.ColumnPitch = 10;
    l.ColumnWidth = 8;
    l.BodyWidth = 3;
    l.RowHeight = 4;
    l.LeftInset = 0;
    l.HighestTicks = 440;  // 110.00 on the 0.25 grid
    l.TickSize = 0.25;
    return l;
}

// Times are in seconds, so n * 300 is the open of candle n. The levels are all multiples of 0.25,
// so no expected row depends on rounding.
CrtResult Result(double range, double sweep, double end, CrtStatus status = CrtStatus::Confirmed) {
    CrtResult r;
    r.Direction = 1;
    r.Status = status;
    r.RangeTime = range;
    r.SweepTime = sweep;
    r.EndTime = end;
    r.RangeHigh = 105;
    r.RangeLow = 100;
    r.EntryLevel = 101;
    r.StopLevel = 99.5;
    r.TargetLevel = 103.25;
    r.Closed = true;
    r.Hit = CrtHit::Target;
    return r;
}

TEST(CrtOverlayTest, LowerBoundFindsTheFirstCandleAtOrAfter) {
    const auto bars = FlatBars(20);
    EXPECT_EQ(CrtOverlay::LowerBound(bars, -1), 0);
    EXPECT_EQ(CrtOverlay::LowerBound(bars, 600), 2);
    EXPECT_EQ(CrtOverlay::LowerBound(bars, 601), 3);
    // Past the last candle the answer is the candle count, which is not a valid index.
    EXPECT_EQ(CrtOverlay::LowerBound(bars, 1e9), 20);
    EXPECT_EQ(CrtOverlay::LowerBound(std::vector<vc::test::TestBar>{}, 5), 0);
}

TEST(CrtOverlayTest, BoxEdgesAndLevels) {
    const auto bars = FlatBars(20);
    const auto boxes = CrtOverlay::Layout({Result(6 * 300, 8 * 300, 10 * 300)}, bars, Layout());
    ASSERT_EQ(boxes.size(), 1u);
    const CrtBox& b = boxes[0];
    EXPECT_EQ(b.Left, 10);       // column of candle 6
    // Candle 10 starts at (10 - 5) * 10 = 50, and the 8 px column width, not the 10 px pitch, is
    // added to it.
    EXPECT_EQ(b.Right, 58);      // right edge of candle 10's column
    EXPECT_EQ(b.SweepLeft, 30);  // candle 8
    EXPECT_EQ(b.RangeTop, (440 - 420) * 4 + 2);  // middle of the 105.00 row
    EXPECT_EQ(b.RangeBottom, (440 - 400) * 4 + 2);
    EXPECT_EQ(b.EntryY, (440 - 404) * 4 + 2);
    EXPECT_EQ(b.StopY, (440 - 398) * 4 + 2);
    EXPECT_EQ(b.TargetY, (440 - 413) * 4 + 2);
    EXPECT_EQ(b.Direction, 1);
    EXPECT_EQ(b.Status, CrtStatus::Confirmed);
    EXPECT_TRUE(b.Closed);
    EXPECT_EQ(b.Hit, CrtHit::Target);
}

TEST(CrtOverlayTest, VisibleWindowCutsAndDrops) {
    const auto bars = FlatBars(20);
    const FootprintLayout layout = Layout();
    struct Case {
        const char* what;
        CrtResult result;
        std::optional<std::pair<double, double>> leftRight;
    };
    // EndIndex is exclusive, so a range starting at candle 15 is already out of view. Candle 2
    // would start at -30 and is cut to 0, while candle 7 ends at 20 + 8 = 28. An end time beyond
    // the data stops at candle 14, 90 + 8 = 98.
    const Case cases[] = {
        {"ends before the first visible candle", Result(0, 300, 4 * 300), std::nullopt},
        {"range candle at EndIndex", Result(15 * 300, 16 * 300, 17 * 300), std::nullopt},
        {"starts before the window: cut at the first column", Result(2 * 300, 6 * 300, 7 * 300), {{0, 28}}},
        {"end after the newest candle: right edge at the last visible", Result(12 * 300, 13 * 300, 1e9), {{70, 98}}},
    };
    for (const Case& c : cases) {
        const auto boxes = CrtOverlay::Layout({c.result}, bars, layout);
        if (!c.leftRight) {
            EXPECT_TRUE(boxes.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].Left, c.leftRight->first) << c.what;
        EXPECT_EQ(boxes[0].Right, c.leftRight->second) << c.what;
        // The sweep edge must stay inside the box even when the left side has been cut.
        EXPECT_GE(boxes[0].SweepLeft, boxes[0].Left) << c.what;
    }
}

TEST(CrtOverlayTest, StatusFilterFollowsTheSettings) {
    const auto bars = FlatBars(20);
    const std::vector<CrtResult> results{Result(6 * 300, 7 * 300, 8 * 300, CrtStatus::Pending),
                                         Result(6 * 300, 7 * 300, 8 * 300, CrtStatus::Confirmed),
                                         Result(6 * 300, 7 * 300, 8 * 300, CrtStatus::Invalidated)};
    const auto statuses = [&](const std::optional<CrtSettings>& s) {
        std::vector<CrtStatus> out;
        for (const CrtBox& b : CrtOverlay::Layout(results, bars, Layout(), s)) out.push_back(b.Status);
        return out;
    };
    // Without settings, pending results are drawn and invalidated ones are left out.
    EXPECT_EQ(statuses(std::nullopt), (std::vector{CrtStatus::Pending, CrtStatus::Confirmed}));
    CrtSettings all;
    all.ShowInvalidated = true;
    all.ShowPending = false;
    // The boxes keep the order of the results they come from.
    EXPECT_EQ(statuses(all), (std::vector{CrtStatus::Confirmed, CrtStatus::Invalidated}));
    EXPECT_TRUE(CrtOverlay::Layout(results, std::vector<vc::test::TestBar>{}, Layout()).empty());
}

TEST(CrtOverlayTest, Labels) {
    CrtBox up;
    up.Direction = 1;
    up.Status = CrtStatus::Confirmed;
    // The ratio is the target's distance from the entry over the stop's: 30 / 20 = 1.5, written
    // with a decimal comma.
    up.EntryY = 100;
    up.StopY = 120;
    up.TargetY = 70;
    EXPECT_EQ(CrtOverlay::LabelOf(up), "CRT ▲ · R:B 1,5");
    CrtBox down = up;
    down.Direction = -1;
    down.Status = CrtStatus::Pending;
    // Distances count without sign: 25 / 20 = 1.25, although target and stop now lie on the same
    // side of the entry.
    down.TargetY = 125;
    EXPECT_EQ(CrtOverlay::LabelOf(down), "CRT ▼ pend. · R:B 1,25");
    // A stop at the entry leaves a zero divisor, so the label drops the ratio.
    down.StopY = down.EntryY;
    EXPECT_EQ(CrtOverlay::LabelOf(down), "CRT ▼ pend.");
    CrtBox invalid = up;
    // An invalidated box shows neither arrow nor ratio, though its levels are still set.
    invalid.Status = CrtStatus::Invalidated;
    EXPECT_EQ(CrtOverlay::LabelOf(invalid), "CRT invalidado");
}

TEST(CrtStatsHudTest, WhatAFrameShows) {
    CrtBacktestResult result;
    result.Wins = 3;
    result.Losses = 1;
    result.NetR = -0.5;
    const CrtBacktestOutcome esM5{CrtBacktestOutcome::KeyOf("ES", "M5"), result};
    const std::string key = CrtBacktestOutcome::KeyOf("ES", "M5");

    // Missing settings hide the panel just as ShowStats = false does, even with a finished result
    // at hand.
    EXPECT_FALSE(CrtStatsHud::For(std::nullopt, true, esM5, key));
    CrtSettings off;
    off.ShowStats = false;
    EXPECT_FALSE(CrtStatsHud::For(off, true, esM5, key));

    const CrtSettings on;
    // Missing ticks take precedence over a finished result with the matching key.
    EXPECT_EQ(CrtStatsHud::For(on, false, esM5, key),
              (CrtStatsHud{{"CRT por ticks", "Sin ticks grabados: no se puede simular"}, std::nullopt}));
    const CrtStatsHud waiting{{"CRT por ticks", "Calculando con los ticks grabados…"}, std::nullopt};
    EXPECT_EQ(CrtStatsHud::For(on, true, std::nullopt, key), waiting);
    // The second field is the sign of the net result, false for -0.5; the two message panels leave
    // it empty because they have no result to judge.
    EXPECT_EQ(CrtStatsHud::For(on, true, esM5, key), (CrtStatsHud{result.Lines(), false}));
    // A run that finished after the chart switched symbol or timeframe is not shown there.
    EXPECT_EQ(CrtStatsHud::For(on, true, esM5, CrtBacktestOutcome::KeyOf("NQ", "M5")), waiting);
    // The timeframe alone is enough to make the key differ.
    EXPECT_EQ(CrtStatsHud::For(on, true, esM5, CrtBacktestOutcome::KeyOf("ES", "M15")), waiting);
    // A net result of exactly zero counts as positive.
    result.NetR = 0;
    EXPECT_EQ(CrtStatsHud::For(on, true, CrtBacktestOutcome{key, result}, key)->Positive, true);
}

}  // namespace
