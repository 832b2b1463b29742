/*
 * Checks the arithmetic that turns bars, a control size and a view into a chart layout. The first
 * tests take the steps one by one: column sizes, panel heights, the visible window, and the scroll
 * and offset that hold the point under the pointer. The later ones run Compute, which brings these
 * together and updates a followed price owned by the caller. That price carries over from one call
 * to the next, so the order of Compute calls within a test matters. Expected sizes rest on 78 px
 * taken from the width and 60 px from the height.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/Rendering/ChartGeometry.h"
#include "Core/Rendering/ZoomDetail.h"
#include "Support/TestBars.h"

using namespace vc::core::rendering;
using vc::test::FlatBars;
using vc::test::TestBar;

namespace {

struct ZoomCase {
    double zoom;
    double pitch;
    double width;
    double body;
    bool footprint;
};

TEST(ChartGeometry, SizesByZoom) {
    // The pitch has three stretches: 40 px times the zoom below the footprint, a straight climb
    // from 10.4 at 0.26 to 57 at 0.5, then 114 times the zoom. At 0.38, halfway up the climb, it
    // is 10.4 + 23.3 = 33.7. With the footprint shown, the column is the pitch less twice the
    // zoom, and the body is 10 times the zoom but not under 7.28.
    const ZoomCase cases[] = {
        {0.05, 2.0, 2.0, 2.0, false},  // the column keeps 2 px
        {0.2, 8.0, 5.6, 5.6, false},
        {0.254, 10.16, 0.254 * 40 * 0.7, 0.254 * 40 * 0.7, false},
        {0.255, 10.4, 10.4 - 0.51, 7.28, true},  // rounds to 0.26: footprint, pitch continuous
        {0.26, 10.4, 10.4 - 0.52, 7.28, true},
        {0.38, 33.7, 33.7 - 0.76, 7.28, true},
        {0.4999, 10.4 + 46.6 * (0.2399 / 0.24), 10.4 + 46.6 * (0.2399 / 0.24) - 0.9998, 7.28, true},
        {0.5, 57.0, 56.0, 7.28, true},
        {1.2, 136.8, 134.4, 12.0, true},
        {3.0, 342.0, 336.0, 30.0, true},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_NEAR(ChartGeometry::ColumnPitch(c.zoom), c.pitch, 1e-9);
        EXPECT_NEAR(ChartGeometry::ColumnWidth(c.zoom), c.width, 1e-9);
        EXPECT_NEAR(ChartGeometry::BodyWidth(c.zoom), c.body, 1e-9);
        EXPECT_EQ(ZoomDetail::ShowsFootprint(c.zoom), c.footprint);
    }
}

TEST(ChartGeometry, ZoomDetailRoundsToTwoDecimals) {
    EXPECT_TRUE(ZoomDetail::ShowsNumbers(0.5));
    EXPECT_TRUE(ZoomDetail::ShowsNumbers(0.4951, 0.5));
    EXPECT_FALSE(ZoomDetail::ShowsNumbers(0.494, 0.5));
    // The threshold is rounded as well, so 0.301 counts as 0.30 and a zoom of 0.3 reaches it.
    EXPECT_TRUE(ZoomDetail::ShowsNumbers(0.3, 0.301));
    EXPECT_FALSE(ZoomDetail::ShowsFootprint(-1));
    EXPECT_TRUE(ZoomDetail::ShowsFootprint(1e20));
}

TEST(ChartGeometry, PanelHeights) {
    // Each oscillator asks for 15 % of the height, held between 70 and 140 px, and together they
    // get at most half of it. A single one at 1000 would ask for 150 and gets 140.
    EXPECT_DOUBLE_EQ(ChartGeometry::OscillatorHeight(700, 3), 315);  // 105 each
    EXPECT_DOUBLE_EQ(ChartGeometry::OscillatorHeight(400, 3), 200);  // 3 × 70 would pass half the height
    EXPECT_DOUBLE_EQ(ChartGeometry::OscillatorHeight(1000, 1), 140);
    EXPECT_DOUBLE_EQ(ChartGeometry::OscillatorHeight(700, 0), 0);
    EXPECT_DOUBLE_EQ(ChartGeometry::OscillatorHeight(700, -2), 0);
    EXPECT_DOUBLE_EQ(ChartGeometry::VolumePanelHeight(800), 80);
    EXPECT_DOUBLE_EQ(ChartGeometry::VolumePanelHeight(400), 56);
    EXPECT_DOUBLE_EQ(ChartGeometry::VolumePanelHeight(100), 32);
}

TEST(ChartGeometry, ColumnsThatFitAndInset) {
    // 1322 px lie left of the axis and 1322 / 136.8 is 9.66, so nine whole columns fit. The inset
    // is the 90.8 px left over, which moves the columns right until they end at the axis.
    EXPECT_EQ(ChartGeometry::ColumnsThatFit(1400, 1.2), 9);
    EXPECT_NEAR(ChartGeometry::RightFlushInset(1400, 1.2), 1322 - 9 * 136.8, 1e-9);
    EXPECT_EQ(ChartGeometry::ColumnsThatFit(50, 1.2), 1);
    EXPECT_DOUBLE_EQ(ChartGeometry::RightFlushInset(50, 1.2), 0);
}

TEST(ChartGeometry, ZoomToFit) {
    EXPECT_DOUBLE_EQ(ChartGeometry::ZoomToFit(0, 1400), 3);  // counts as one candle
    EXPECT_DOUBLE_EQ(ChartGeometry::ZoomToFit(1, 4000), 3);
    EXPECT_DOUBLE_EQ(ChartGeometry::ZoomToFit(1'000'000, 1400), 0.01);
    // The counts cover the three stretches of the pitch: 9 leaves about 147 px a column, 25 and
    // 120 leave 52.9 and 11.0 on the climb, and 500 leaves 2.64. The fit has to invert each
    // stretch, and the two bounds accept a pitch less than 1e-6 short of the space.
    for (int count : {9, 25, 120, 500}) {
        const double zoom = ChartGeometry::ZoomToFit(count, 1400);
        const double available = 1322.0 / count;
        EXPECT_LE(ChartGeometry::ColumnPitch(zoom), available) << count;
        EXPECT_GT(ChartGeometry::ColumnPitch(zoom), available - 1e-6) << count;
    }
}

struct WindowCase {
    int count;
    double scroll;
    int start, end, leftPad;
};

TEST(ChartGeometry, VisibleWindow) {
    // Zoom 0.2 (pitch 8) on 318 px holds 30 columns.
    const WindowCase cases[] = {
        {10, 0, 0, 10, 20},      // ten candles in the right-most ten slots
        {10, -29, 9, 10, 0},     // only the newest candle left, in the left-most slot
        {10, -500, 9, 10, 0},    // clamped
        {100, 0, 70, 100, 0},
        {100, -5, 75, 100, 0},   // empty slots right of the newest candle
        {100, 2.5, 67, 97, 0},   // the end is truncated
        {100, 99, 0, 1, 29},     // only the oldest candle left, at the right edge
        {100, 1e9, 0, 1, 29},
        {0, 0, 0, 0, 29},
    };
    // The scroll is held between 1 - 30 = -29 and count - 1, so that one candle stays in view. At
    // -5 the window covers slots 75 to 105 and its end is cut to 100; at 2.5 the end 97.5 becomes
    // 97 and the start 67.
    for (const WindowCase& c : cases) {
        ChartView view;
        view.Zoom = 0.2;
        view.ScrollCandles = c.scroll;
        const auto w = ChartGeometry::VisibleWindow(c.count, 318, view);
        EXPECT_EQ(w, (ChartGeometry::Window{c.start, c.end, c.leftPad})) << c.count << " " << c.scroll;
        EXPECT_EQ(ChartGeometry::VisibleRange(c.count, 318, view), std::make_pair(c.start, c.end));
    }
}

TEST(ChartGeometry, ScrollKeepingPointer) {
    ChartView before;
    before.Zoom = 1.2;
    // At the axis nothing moves; two columns left of it at 1.2 are four columns at 0.6.
    EXPECT_DOUBLE_EQ(ChartGeometry::ScrollKeepingPointer(200, 1400, before, 0.6, 1322), 0);
    // The scroll plus the columns between pointer and axis stays the same, so the new scroll is 0
    // + 2 - 4 = -2.
    EXPECT_DOUBLE_EQ(ChartGeometry::ScrollKeepingPointer(200, 1400, before, 0.6, 1322 - 2 * 136.8), -2);
    // Zooming in near the left edge of a chart scrolled into the past.
    before.ScrollCandles = 10;
    EXPECT_DOUBLE_EQ(ChartGeometry::ScrollKeepingPointer(200, 1400, before, 2.4, 1322 - 8 * 136.8), 14);
    // The result is clamped for the new zoom.
    before.ScrollCandles = -8;
    // Unclamped this would be -8 + 9.66 - 3.87 = -2.2, but three columns fit at zoom 3, so the
    // lowest scroll is 1 - 3 = -2.
    EXPECT_DOUBLE_EQ(ChartGeometry::ScrollKeepingPointer(200, 1400, before, 3, 0), -2);
}

TEST(ChartGeometry, VerticalOffsetKeepingPointer) {
    // Rows grow around the plot's middle, y 200. The pointer at y 100 is ten rows above it at 10
    // px and five at 20 px, so the offset grows by 5; an offset already there is kept and added
    // to, hence 8 from 3.
    FootprintLayout layout;
    layout.HighestTicks = 1000;
    layout.LowestTicks = 961;  // 40 rows
    layout.RowHeight = 10;
    layout.PlotHeight = 400;
    // Rows twice as high: the tick under y = 100 (990) stays there with an offset of 5.
    EXPECT_DOUBLE_EQ(ChartGeometry::VerticalOffsetKeepingPointer(layout, 0, 20, 100), 5);
    EXPECT_DOUBLE_EQ(ChartGeometry::VerticalOffsetKeepingPointer(layout, 3, 20, 100), 8);
    EXPECT_DOUBLE_EQ(ChartGeometry::VerticalOffsetKeepingPointer(layout, 0, 10, 100), 0);
}

// Bars over [low, high] with the last close given.
std::vector<TestBar> Range(double low, double high, double lastClose, int count = 5) {
    std::vector<TestBar> bars;
    // The first bar reaches the high and the second the low, so both extremes need a count of at
    // least 2. The other bars lie at low + 1, and the last close is overwritten afterwards without
    // widening its bar.
    for (int i = 0; i < count; ++i) bars.emplace_back(i * 300.0, i == 0 ? high : low + 1, i == 1 ? low : low + 1, low + 1);
    bars.back().close = lastClose;
    return bars;
}

TEST(ChartGeometryCompute, NoLayout) {
    std::optional<double> followed;
    const std::vector<TestBar> none;
    const auto bars = FlatBars(3);
    EXPECT_FALSE(ChartGeometry::Compute(none, 0.25, 1400, 800, ChartView{}, followed));
    EXPECT_FALSE(ChartGeometry::Compute(bars, 0.25, 78, 800, ChartView{}, followed));
    EXPECT_FALSE(ChartGeometry::Compute(bars, 0.25, 1400, 0, ChartView{}, followed));
    EXPECT_FALSE(followed);
    const auto tiny = ChartGeometry::Compute(bars, 0.25, 1400, 90, ChartView{}, followed);
    ASSERT_TRUE(tiny);
    EXPECT_DOUBLE_EQ(tiny->PlotHeight, 1);
}

TEST(ChartGeometryCompute, AutoFitFillsNinetyPercent) {
    ChartView view;
    view.ShowVolumePanel = false;
    std::optional<double> followed;
    const auto bars = Range(5000, 5025, 5010);  // 100 ticks of 0.25
    // 510 less 60 leaves 450 for the plot. 100 ticks take 101 rows because both ends count, so a
    // row is 405 / 101 = 4.01 px and 112 whole rows fit.
    const auto layout = ChartGeometry::Compute(bars, 0.25, 1400, 510, view, followed);
    ASSERT_TRUE(layout);
    EXPECT_DOUBLE_EQ(layout->PlotHeight, 450);
    EXPECT_DOUBLE_EQ(layout->VolumeHeight, 0);
    EXPECT_NEAR(layout->RowHeight, 450 * 0.9 / 101, 1e-12);
    ASSERT_TRUE(followed);
    EXPECT_DOUBLE_EQ(*followed, 5012.5);
    // 112 rows around the middle: 56 above it.
    EXPECT_EQ(layout->HighestTicks, 20050 + 56);
    EXPECT_EQ(layout->LowestTicks, 20050 + 56 - 111);
}

TEST(ChartGeometryCompute, Fields) {
    const auto bars = FlatBars(60, 5000);
    std::optional<double> followed;
    const auto layout = ChartGeometry::Compute(bars, 0.25, 1400, 800, ChartView{}, followed, 2);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->StartIndex, 51);
    EXPECT_EQ(layout->EndIndex, 60);
    EXPECT_EQ(layout->VisibleCount(), 9);
    EXPECT_DOUBLE_EQ(layout->ColumnPitch, 136.8);
    EXPECT_DOUBLE_EQ(layout->ColumnWidth, 134.4);
    EXPECT_DOUBLE_EQ(layout->BodyWidth, 12);
    EXPECT_DOUBLE_EQ(layout->AxisLeft, 1322);
    EXPECT_DOUBLE_EQ(layout->VolumeHeight, 80);
    EXPECT_DOUBLE_EQ(layout->OscillatorHeight, 240);
    EXPECT_EQ(layout->OscillatorPanels, 2);
    EXPECT_DOUBLE_EQ(layout->OscillatorPanelHeight(), 120);
    EXPECT_DOUBLE_EQ(layout->PlotHeight, 800 - 26 - 34 - 80 - 240);
    EXPECT_DOUBLE_EQ(layout->VolumeTop(), 420 + 240);
    EXPECT_TRUE(layout->ShowNumbers);
    EXPECT_TRUE(layout->ShowFootprint);
    EXPECT_DOUBLE_EQ(layout->LeftPadColumns, 0);
    EXPECT_NEAR(layout->ColumnLeft(59) + layout->ColumnPitch, layout->AxisLeft, 1e-9);  // flush with the axis
    EXPECT_DOUBLE_EQ(layout->RowHeight, 420 * 0.9);  // one row fills 90 % of the plot
    // At 378 px a row only one fits in 420, so the top row is the bars' own tick, 5000 / 0.25.
    EXPECT_EQ(layout->HighestTicks, 20000);

    ChartView view;
    view.Zoom = 0.4;
    view.ShowBarStats = false;
    view.ShowHud = false;
    const auto narrow = ChartGeometry::Compute(bars, 0.25, 1400, 800, view, followed);
    EXPECT_FALSE(narrow->ShowNumbers);
    EXPECT_TRUE(narrow->ShowFootprint);
    EXPECT_FALSE(narrow->ShowBarStats);
    EXPECT_FALSE(narrow->ShowHud);
    EXPECT_EQ(narrow->OscillatorPanels, 0);
    view.Zoom = 1.2;
    view.ShowContractNumbers = false;
    EXPECT_FALSE(ChartGeometry::Compute(bars, 0.25, 1400, 800, view, followed)->ShowNumbers);
}

TEST(ChartGeometryCompute, FollowedPriceMovesOnlyWhenTheLastCloseLeavesTheBand) {
    ChartView view;
    view.AutoFit = false;
    view.Zoom = 1;
    view.ShowVolumePanel = false;
    // 15 px rows on a 450 px plot: 30 rows; the candles span 100 ticks, so the window follows.
    std::optional<double> followed;
    auto layout = ChartGeometry::Compute(Range(5000, 5025, 5010), 0.25, 1400, 510, view, followed);
    ASSERT_TRUE(layout);
    EXPECT_DOUBLE_EQ(layout->RowHeight, 15);
    EXPECT_DOUBLE_EQ(*followed, 5010);
    EXPECT_EQ(layout->HighestTicks, 20040 + 15);
    EXPECT_EQ(layout->LowestTicks, 20040 + 15 - 29);

    // The close may move 30 % of the 30 rows, 9 ticks, from the followed price. Beyond that the
    // price moves just enough to leave the close on the edge of the band: 5013 - 2.25 = 5010.75.
    ChartGeometry::Compute(Range(5000, 5025, 5011), 0.25, 1400, 510, view, followed);  // 4 ticks: inside
    EXPECT_DOUBLE_EQ(*followed, 5010);
    ChartGeometry::Compute(Range(5000, 5025, 5013), 0.25, 1400, 510, view, followed);  // 12 ticks: dragged
    EXPECT_DOUBLE_EQ(*followed, 5013 - 0.3 * 30 * 0.25);

    view.VerticalOffsetTicks = 4;  // after a vertical drag the window stays
    const double kept = *followed;
    // 5020 is far outside the band, so without the offset this call would drag the followed price.
    layout = ChartGeometry::Compute(Range(5000, 5025, 5020), 0.25, 1400, 510, view, followed);
    EXPECT_DOUBLE_EQ(*followed, kept);
    EXPECT_EQ(layout->HighestTicks, vc::core::market::PriceMath::PriceToTicks(kept + 1 + 15 * 0.25, 0.25));
}

// Four candles over 5000 … 5025, then the newest from `newestLow` to 5 points above it.
std::vector<TestBar> EndingAt(double newestLow) {
    // These four candles already span 5000 to 5025, so a newest low from 5000 to 5020 leaves the
    // fitted range and its row height as they are.
    std::vector<TestBar> bars{{0, 5025, 5010, 5015}, {300, 5015, 5000, 5005}, {600, 5010, 5005, 5008},
                              {900, 5012, 5006, 5010}};
    bars.emplace_back(1200, newestLow + 5, newestLow, newestLow + 2);
    return bars;
}

TEST(ChartGeometryCompute, TheNewestCandleStaysAboveTheLineGivenAsFarAsThatNeeds) {
    struct Case {
        const char* Name;
        double NewestLow;
        double Above;
        bool AutoFit = true;
        double Scroll = 0;
        bool Fitted = true;  // else the layout without the line
    };
    // A 450-px plot: the fit's rows of 405 / 101 px put 5000's foot at y 429.
    const Case cases[] = {
        {"its foot under the line: the rows shrink", 5000, 300},
        {"its foot far under the line: the rows shrink further", 5000, 120},
        {"its foot above the line: as it was", 5018, 300, true, 0, false},
        {"just above it: as it was", 5000, 430, true, 0, false},
        {"the fit set by hand: as it was", 5000, 300, false, 0, false},
        {"the newest candle out of view: as it was", 5000, 300, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ChartView view;
        view.ShowVolumePanel = false;
        view.AutoFit = c.AutoFit;
        view.ScrollCandles = c.Scroll;
        std::optional<double> followed;
        const auto bars = EndingAt(c.NewestLow);
        const auto plain = ChartGeometry::Compute(bars, 0.25, 1400, 510, view, followed);
        const auto layout = ChartGeometry::Compute(bars, 0.25, 1400, 510, view, followed, 0, c.Above);
        ASSERT_TRUE(plain && layout);
        if (!c.Fitted) {
            EXPECT_EQ(*layout, *plain);
            continue;
        }
        // PriceToTop gives the upper edge of a price's row, so the candle's foot is one row lower.
        const double foot = layout->PriceToTop(c.NewestLow) + layout->RowHeight;
        EXPECT_LE(foot, c.Above);
        EXPECT_GT(foot, c.Above - layout->RowHeight);  // no further than needed
        // For a line at 300 the 101 rows share roughly 300 - 22.5 = 277.5 px, about 2.75 px each
        // instead of 4.01.
        EXPECT_LT(layout->RowHeight, plain->RowHeight);
        // The range's top keeps the fit's margin, the whole range in the plot.
        EXPECT_NEAR(layout->PriceToTop(5025), 450 * 0.05, layout->RowHeight);
        EXPECT_LE(layout->PriceToTop(5000) + layout->RowHeight, layout->PlotHeight);
        EXPECT_EQ(layout->LowestTicks, layout->HighestTicks - static_cast<int>(450 / layout->RowHeight) + 1);
        // The fit turned off at these rows (a drag): the offset it gives keeps the window.
        ChartView manual = view;
        manual.AutoFit = false;
        // A row set by hand is 15 px times zoom times scale; dividing by the first two gives the
        // scale that reproduces the fitted rows.
        manual.VerticalScale = layout->RowHeight / (view.Zoom * 15);
        manual.VerticalOffsetTicks = layout->FitOffsetTicks;
        const auto kept = ChartGeometry::Compute(bars, 0.25, 1400, 510, manual, followed);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->HighestTicks, layout->HighestTicks);
        // An offset other than 0 also keeps the followed price from being dragged once AutoFit is
        // off.
        EXPECT_NE(layout->FitOffsetTicks, 0);
    }
}

}  // namespace
