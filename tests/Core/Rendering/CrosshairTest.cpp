#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/Rendering/ChartGeometry.h"
#include "Core/Rendering/Crosshair.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Support/TestBars.h"

namespace crosshair_test {

using namespace vc::core::rendering;
using vc::test::FlatBars;

namespace {

// Three candles, 10 px pitch, 8 px columns, 5 px rows from 25.00 (tick 0.25) down.
FootprintLayout Layout(double leftPad = 0) {
    FootprintLayout layout;
    layout.StartIndex = 0;
    layout.EndIndex = 3;
    layout.LeftPadColumns = leftPad;
    layout.LeftInset = 0;
    layout.ColumnPitch = 10;
    layout.ColumnWidth = 8;
    layout.BodyWidth = 4;
    layout.AxisLeft = 100;
    layout.Width = 178;
    layout.PlotHeight = 50;
    layout.RowHeight = 5;
    layout.HighestTicks = 100;
    layout.TickSize = 0.25;
    return layout;
}

struct AtCase {
    double x, y;
    bool present;
    int ticks;
    std::optional<int> candle;
};

TEST(Crosshair, At) {
    const AtCase cases[] = {
        {0, 0, true, 100, 0},          // top row, first column
        {8, 4.9, true, 100, 0},        // the column's right edge
        {9, 0, true, 100, std::nullopt},  // the gap between columns
        {25, 12, true, 98, 2},
        {35, 0, true, 100, std::nullopt},  // right of the last candle
        {99.9, 49.9, true, 91, std::nullopt},
        {100, 0, false, 0, std::nullopt},  // on the price axis
        {0, 50, false, 0, std::nullopt},   // at the bottom of the plot
        {-0.1, 0, false, 0, std::nullopt},
        {0, -0.1, false, 0, std::nullopt},
    };
    for (const AtCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const auto info = Crosshair::At(Layout(), c.x, c.y);
        ASSERT_EQ(info.has_value(), c.present);
        if (!info) continue;
        EXPECT_EQ(info->PriceTicks, c.ticks);
        EXPECT_DOUBLE_EQ(info->Price, c.ticks * 0.25);
        EXPECT_EQ(info->CandleIndex, c.candle);
        EXPECT_EQ(info->X, c.x);
        EXPECT_EQ(info->Y, c.y);
        EXPECT_FALSE(info->OrderMode);
    }
    // Over the empty slots left of the first candle.
    EXPECT_FALSE(Crosshair::At(Layout(2), 5, 0)->CandleIndex);
    EXPECT_EQ(Crosshair::At(Layout(2), 21, 0)->CandleIndex, 0);
}

TEST(Crosshair, TimeAtCountsWholeSlots) {
    const auto candles = FlatBars(3, 100, 1000, 300);
    const std::pair<double, double> cases[] = {
        {5, 1000 - 600},   // two slots before the first candle
        {15, 1000 - 300},
        {20, 1000},
        {29.9, 1000},      // anywhere in the slot
        {45, 1600},
        {65, 1600 + 600},  // right of the newest candle
    };
    for (const auto& [x, time] : cases) EXPECT_EQ(Crosshair::TimeAt(candles, 300, Layout(2), x), time) << x;
    const decltype(candles) none;
    EXPECT_FALSE(Crosshair::TimeAt(none, 300, Layout(), 5));
    FootprintLayout flat = Layout();
    flat.ColumnPitch = 0;
    EXPECT_FALSE(Crosshair::TimeAt(candles, 300, flat, 5));
}

TEST(Crosshair, FromTimeAndPrice) {
    const auto candles = FlatBars(3, 100, 1000, 300);
    const FootprintLayout layout = Layout(2);
    const auto at = Crosshair::FromTimeAndPrice(candles, 300, layout, 1150, 24.6);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->PriceTicks, 98);  // 98.4 ticks: the nearer row
    EXPECT_DOUBLE_EQ(at->Price, 24.5);
    EXPECT_DOUBLE_EQ(at->Y, 2 * 5 + 2.5);
    EXPECT_DOUBLE_EQ(at->X, (0.5 + 2) * 10 + 2);
    EXPECT_EQ(at->CandleIndex, 0);
    EXPECT_EQ(Crosshair::FromTimeAndPrice(candles, 300, layout, 1150, 24.625)->PriceTicks, 98);  // halves to even
    EXPECT_EQ(Crosshair::FromTimeAndPrice(candles, 300, layout, 1150, 24.875)->PriceTicks, 100);

    const auto before = Crosshair::FromTimeAndPrice(candles, 300, layout, 1000 - 450, 24);
    ASSERT_TRUE(before);  // left of the first candle but inside the plot
    EXPECT_DOUBLE_EQ(before->X, (-1.5 + 2) * 10 + 2);
    EXPECT_FALSE(before->CandleIndex);

    EXPECT_FALSE(Crosshair::FromTimeAndPrice(candles, 300, layout, 1000 - 900, 24));  // x < 0
    EXPECT_FALSE(Crosshair::FromTimeAndPrice(candles, 300, layout, 1150, 30));        // above the plot
    EXPECT_FALSE(Crosshair::FromTimeAndPrice(candles, 300, layout, 1150, 22.5));      // below it
    EXPECT_FALSE(Crosshair::FromTimeAndPrice(decltype(candles){}, 300, layout, 1150, 24));

    // The plot ends just after the newest candle's column: a time late in that candle stays on its
    // body, a time after it is past the plot.
    FootprintLayout tight = Layout();
    tight.AxisLeft = 30;
    const auto late = Crosshair::FromTimeAndPrice(candles, 300, tight, 1600 + 290, 24);
    ASSERT_TRUE(late);
    EXPECT_DOUBLE_EQ(late->X, 2 * 10 + 2);
    EXPECT_EQ(late->CandleIndex, 2);
    EXPECT_FALSE(Crosshair::FromTimeAndPrice(candles, 300, tight, 1600 + 300 + 150, 24));
}

struct RoundTripCase {
    double zoom;
    double scroll;
    bool autoFit;
};

// Frames computed from candles: a candle's open time and a price go to pixels and come back as
// the same candle, slot time and price row, at every zoom and scroll.
TEST(Crosshair, PixelsAndBackOnComputedFrames) {
    std::vector<vc::test::TestBar> bars;
    for (int i = 0; i < 80; ++i) {
        const double mid = 6800 + 0.25 * ((i * 7) % 23);
        bars.emplace_back(1765900800 + 300.0 * i, mid + 1.5, mid - 1.25, mid + 0.25);
    }
    const RoundTripCase cases[] = {
        {1.2, 0, true}, {1.2, 5, false}, {0.6, -3, true}, {0.3, 20, true}, {0.2, 0, true}, {0.2, -40, false}, {3, 79, true},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " scroll " << c.scroll);
        ChartView view;
        view.Zoom = c.zoom;
        view.ScrollCandles = c.scroll;
        view.AutoFit = c.autoFit;
        std::optional<double> followed;
        const auto layout = ChartGeometry::Compute(bars, 0.25, 1400, 800, view, followed);
        ASSERT_TRUE(layout);
        const OverlayProjection projection(bars, *layout, 300);
        int checked = 0;
        for (int i = layout->StartIndex; i < layout->EndIndex; ++i) {
            const auto& bar = bars[static_cast<std::size_t>(i)];
            const double x = projection.XOfTime(bar.OpenTime());
            EXPECT_NEAR(x, layout->ColumnLeft(i) + layout->BodyWidth * 0.5, 1e-9);
            const double price = bar.Close();
            const double y = projection.YOfPrice(price);
            const auto at = Crosshair::At(*layout, x, y);
            if (y < 0 || y >= layout->PlotHeight) {
                EXPECT_FALSE(at) << i;  // a price outside the window has no crosshair
                continue;
            }
            ASSERT_TRUE(at) << i;
            EXPECT_EQ(at->CandleIndex, i);
            EXPECT_DOUBLE_EQ(at->Price, price);
            EXPECT_EQ(Crosshair::TimeAt(bars, 300, *layout, x), bar.OpenTime());
            const auto back = Crosshair::FromTimeAndPrice(bars, 300, *layout, bar.OpenTime(), price);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->CandleIndex, i);
            EXPECT_EQ(back->PriceTicks, at->PriceTicks);
            EXPECT_DOUBLE_EQ(back->Y, y);
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
}

}  // namespace

}  // namespace crosshair_test
