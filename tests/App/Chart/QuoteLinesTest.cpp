/*
 * Checks the horizontal lines for bid, ask and last price. One snapshot is rendered without
 * quotes, with all three, and with the ask alone, and the pixel row of each price is compared with
 * the line's blended colour or the background.
 */
#include <gtest/gtest.h>

#include "App/Chart/ChartPalette.h"
#include "Support/Pixels.h"

namespace quote_lines_test {

using namespace vc::app::chart;
using vc::core::chart::ChartSnapshot;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::core::rendering::FootprintLayout;
using vc::test::Blend;
using vc::test::ColumnsLayout;
using vc::test::ListOf;
using vc::test::MakeCandle;
using vc::test::Near;
using vc::test::RenderFrame;
using vc::test::RunRight;
using vc::test::SnapshotOf;

namespace {

FootprintLayout Layout() { return ColumnsLayout(1, 400, 300, 200); }

TEST(QuoteLines, BidAskAndLastPriceLinesAcrossThePlot) {
    // The candle's high is 6800.25, 25 ticks below the lowest quote, so it doesn't interrupt the
    // lines being measured.
    ChartSnapshot snapshot = SnapshotOf(Instruments::Get("ES"), Timeframes::M5,
                                        ListOf({MakeCandle(1741962900, 6800, 6800.25, 6799.75, 6800, {})}));
    const FootprintLayout layout = Layout();
    // The pixel row 2 px below the top of the price's row, where its line is expected.
    const auto rowOf = [&](double price) { return static_cast<int>(layout.PriceToTop(price) + 2); };
    FootprintRenderer renderer;
    const QImage none = RenderFrame(renderer, snapshot, layout);

    // The three prices are neighbouring ticks, 0.25 apart, so a line painted one row off would
    // land on another's row and be caught by its colour.
    snapshot.Bid = 6806.5;
    snapshot.Ask = 6807;
    snapshot.LastPrice = 6806.75;
    const QImage lines = RenderFrame(renderer, snapshot, layout);
    const QRgb bid = Blend(palette::Up, 110, palette::Background);
    const QRgb ask = Blend(palette::Down, 110, palette::Background);
    const QRgb last = Blend(palette::PointOfControl, 140, palette::Background);
    // Counts matching pixels from x = 0: 322 of them end at x 321, just before the axis.
    EXPECT_EQ(RunRight(lines, bid, 0, rowOf(6806.5)), 322);  // up to the price axis
    EXPECT_EQ(RunRight(lines, ask, 0, rowOf(6807)), 322);
    EXPECT_EQ(RunRight(lines, last, 0, rowOf(6806.75)), 322);
    EXPECT_TRUE(Near(none.pixel(100, rowOf(6806.5)), palette::Background));

    // Absent values paint no line.
    snapshot.Bid.reset();
    // The ask stays set, which shows that each value is optional by itself.
    snapshot.LastPrice.reset();
    const QImage askOnly = RenderFrame(renderer, snapshot, layout);
    EXPECT_TRUE(Near(askOnly.pixel(100, rowOf(6806.5)), palette::Background));
    EXPECT_TRUE(Near(askOnly.pixel(100, rowOf(6806.75)), palette::Background));
    EXPECT_EQ(RunRight(askOnly, ask, 0, rowOf(6807)), 322);
}

}  // namespace

}  // namespace quote_lines_test
