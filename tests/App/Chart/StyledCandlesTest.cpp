/*
 * Paints small candle lists in the line style and the Heikin-Ashi style and checks the result
 * pixel by pixel. Wave builds the candles, Layout fixes where columns and price rows fall, and
 * Paint runs the renderer on both. Expected positions are computed from the same layout, so the
 * tests hold only while its pitch, width and row height agree with the offsets they use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "App/Chart/ChartPalette.h"
#include "Core/Market/HeikinAshi.h"
#include "Support/Pixels.h"

namespace styled_candles_test {

using namespace vc::app::chart;
using vc::core::market::CandleList;
using vc::core::market::FrozenCandle;
using vc::core::market::HeikinAshi;
using vc::core::market::Instruments;
using vc::core::market::PriceMath;
using vc::core::market::Timeframes;
using vc::core::rendering::FootprintLayout;
using vc::test::ColumnsLayout;
using vc::test::CountNear;
using vc::test::ListOf;
using vc::test::MakeCandle;
using vc::test::RenderFrame;
using vc::test::RunRight;
using vc::test::SnapshotOf;

namespace {

constexpr double T0 = 1741962900;

// Columns of the given pitch and width from x = 0, rows 4 px from 6810.00 down; plot 200 px high.
FootprintLayout Layout(int start, int end, double pitch, double width) {
    // Indices run from start up to but not including end, so 250 and 300 show the candles 250 to
    // 299.
    FootprintLayout l = ColumnsLayout(end, 400, 300, 200);
    l.StartIndex = start;
    l.ColumnPitch = pitch;
    l.ColumnWidth = width;
    // Stays at 8 for each layout, while the Heikin-Ashi bodies measured below are 2, 12 or 24 px
    // wide: they follow ColumnWidth instead.
    l.BodyWidth = 8;
    return l;
}

// Candles around 6800 with a slow wave.
CandleList Wave(int count) {
    std::vector<FrozenCandle> list;
    for (int i = 0; i < count; ++i) {
        // For i = 5 the open is 6800 + 1.25 - 0.5 = 6800.75 and, i being odd, the close is
        // 6801.50. Even candles close 0.50 below their open, so both directions occur.
        const double open = 6800 + 0.25 * (i % 7) - 0.25 * (i % 3);
        const double close = open + (i % 2 ? 0.75 : -0.5);
        list.push_back(MakeCandle(T0 + 300 * i, open, std::max(open, close) + 0.5, std::min(open, close) - 0.5, close, {}));
    }
    return ListOf(std::move(list), false);
}

QImage Paint(int style, const CandleList& candles, const FootprintLayout& layout) {
    FootprintRenderer renderer;
    renderer.SetChartStyle(style);
    return RenderFrame(renderer, SnapshotOf(Instruments::Get("ES"), Timeframes::M5, candles), layout);
}

QImage Plot(const QImage& frame, const FootprintLayout& layout) {
    return frame.copy(0, 0, static_cast<int>(layout.AxisLeft), static_cast<int>(layout.PlotHeight));
}

TEST(StyledCandles, LineThroughTheCloses) {
    const CandleList candles = Wave(6);
    const FootprintLayout layout = Layout(0, 6, 40, 38);
    const QImage image = Paint(1, candles, layout);
    for (int i = 0; i < 6; ++i) {
        // Half of the 38 px column gives its centre, and 2 px is the middle of a 4 px price row.
        const int x = static_cast<int>(layout.ColumnLeft(i) + 19);
        const int y = static_cast<int>(layout.PriceToTop(candles[i].Close()) + 2);
        EXPECT_GT(CountNear(image, palette::StyleLine, x - 1, y - 1, x + 2, y + 2, 60), 0) << i;
    }
    // No candle columns in this style.
    EXPECT_EQ(CountNear(image, palette::Up, 0, 0, 322, 200, 10), 0);
    EXPECT_EQ(CountNear(image, palette::Down, 0, 0, 322, 200, 10), 0);
}

// A line needs two closes to run between, so a single candle leaves no pixel of its colour.
TEST(StyledCandles, LineOfOneCandleShowsNothing) {
    const FootprintLayout layout = Layout(0, 1, 40, 38);
    EXPECT_EQ(CountNear(Paint(1, Wave(1), layout), palette::StyleLine, 0, 0, 322, 200, 60), 0);
}

TEST(StyledCandles, HeikinAshiBodiesAndWicks) {
    const CandleList candles = Wave(6);
    std::vector<HeikinAshi::Candle> input;
    for (int i = 0; i < 6; ++i) input.push_back({candles[i].Open(), candles[i].High(), candles[i].Low(), candles[i].Close()});
    // The expected bars come straight from HeikinAshi::Compute over the same candles, starting at
    // the first one just as the chart does.
    const auto bars = HeikinAshi::Compute(input);
    const FootprintLayout layout = Layout(0, 6, 52, 50);
    for (int style : {2, 7}) {  // any style other than 0 and 1
        const QImage image = Paint(style, candles, layout);
        for (int i = 0; i < 6; ++i) {
            // Equal open and close counts as rising.
            const QRgb colour = bars[i].Open <= bars[i].Close ? palette::Up : palette::Down;
            const int cx = static_cast<int>(layout.ColumnLeft(i) + 25);
            const double top = layout.PriceToTop(std::max(bars[i].Open, bars[i].Close));
            const int row = static_cast<int>(top) + 1;
            // 60 % of 50 px would be 30, which the limit cuts to 24. The run is measured from the
            // body's left edge, 12 px left of the centre.
            EXPECT_EQ(RunRight(image, colour, cx - 12, row), 24) << "style " << style << " candle " << i;
            const int wickTop = static_cast<int>(layout.PriceToTop(bars[i].High));
            EXPECT_TRUE(vc::test::Near(image.pixel(cx, wickTop + 1), colour)) << "style " << style << " candle " << i;
        }
    }
}

TEST(StyledCandles, HeikinAshiBodyWidthFollowsTheColumn) {
    // 60 % of the column width within 2 … 24 px.
    const CandleList candles = ListOf({MakeCandle(T0, 6800, 6801, 6799, 6800, {})}, false);
    struct Case {
        double pitch, width;
        int body;
    };
    // 60 % of 2 px is 1.2, raised to 2; of 50 px it is 30, lowered to 24; of 20 px it is 12,
    // within the limits.
    for (const Case& c : {Case{20, 2, 2}, Case{52, 50, 24}, Case{22, 20, 12}}) {
        const FootprintLayout layout = Layout(0, 1, c.pitch, c.width);
        const QImage image = Paint(2, candles, layout);
        // A flat candle (open = close) is bullish and one row high.
        const int top = static_cast<int>(layout.TicksToTop(27200));
        const int cx = static_cast<int>(c.width / 2);
        EXPECT_EQ(RunRight(image, palette::Up, cx - c.body / 2, top + 1), c.body) << c.width;
        // The body's row ends 4 px below its top, and the low lies four ticks further down. Just
        // the 1 px wick crosses this line.
        EXPECT_EQ(CountNear(image, palette::Up, 0, top + 4, 322, top + 5, 2), 1) << "only the wick below the row";
    }
}

TEST(StyledCandles, HeikinAshiWarmsUpOverTheHundredCandlesBeforeTheWindow) {
    // The window 250 … 299 gets the same Heikin-Ashi candles whether the chart holds 250 earlier
    // candles or only the 100 the warm-up reads; without earlier candles it differs.
    const CandleList all = Wave(300);
    const auto tail = [&](int from) {
        std::vector<FrozenCandle> list;
        for (int i = from; i < 300; ++i) list.push_back(all[i]);
        return ListOf(std::move(list), false);
    };
    // The same 50 candles have other indices in each list: 250 to 299 in the whole one, 100 to 149
    // after cutting 150 from the front, and 0 to 49 after cutting 250.
    const QImage scrolled = Plot(Paint(2, all, Layout(250, 300, 6, 5)), Layout(250, 300, 6, 5));
    const QImage hundredBefore = Plot(Paint(2, tail(150), Layout(100, 150, 6, 5)), Layout(100, 150, 6, 5));
    const QImage noneBefore = Plot(Paint(2, tail(250), Layout(0, 50, 6, 5)), Layout(0, 50, 6, 5));
    EXPECT_EQ(scrolled, hundredBefore);
    // Each Heikin-Ashi open depends on the bar before it, so a start without earlier candles
    // shows. This also proves that the equality above is not true of just any picture.
    EXPECT_NE(scrolled, noneBefore);
}

}  // namespace

}  // namespace styled_candles_test
