#include <gtest/gtest.h>

#include <vector>

#include "Core/Rendering/OverlayProjection.h"
#include "Support/TestBars.h"

namespace overlay_projection_test {

using namespace vc::core::rendering;
using vc::test::TestBar;

namespace {

// Five-minute candles with a weekend gap between the third and the fourth.
std::vector<TestBar> Candles() {
    return {TestBar(0, 1, 1, 1), TestBar(300, 1, 1, 1), TestBar(600, 1, 1, 1), TestBar(30600, 1, 1, 1),
            TestBar(30900, 1, 1, 1)};
}

FootprintLayout Layout() {
    FootprintLayout layout;
    layout.StartIndex = 0;
    layout.EndIndex = 5;
    layout.LeftPadColumns = 1;
    layout.ColumnPitch = 10;
    layout.LeftInset = 4;
    layout.BodyWidth = 6;
    layout.HighestTicks = 100;
    layout.RowHeight = 5;
    layout.TickSize = 0.25;
    layout.Width = 100;
    return layout;
}

TEST(OverlayProjection, IndexOfTime) {
    const auto candles = Candles();
    const OverlayProjection p(candles, Layout(), 300);
    const std::pair<double, int> last[] = {{-1, -1}, {0, 0}, {299, 0}, {600, 2}, {20000, 2}, {30600, 3}, {1e9, 4}};
    for (const auto& [time, index] : last) EXPECT_EQ(p.LastIndexAtOrBefore(time), index) << time;
    const std::pair<double, double> fractional[] = {
        {-600, -2},            // whole candle lengths before the first
        {150, 0.5},
        {20000, 2.999},        // the weekend never reaches the next candle's slot
        {600 + 299.4, 2.998},
        {31050, 4.5},          // past the last candle: extrapolated
        {40000, 4 + 9100.0 / 300},
    };
    for (const auto& [time, index] : fractional) EXPECT_NEAR(p.IndexOfTime(time), index, 1e-12) << time;
    const std::vector<TestBar> none;
    EXPECT_EQ(OverlayProjection(none, Layout(), 300).IndexOfTime(5), 0);
    EXPECT_EQ(OverlayProjection(none, Layout(), 300).LastIndexAtOrBefore(5), -1);
}

TEST(OverlayProjection, PixelsOfTimeAndPrice) {
    const auto candles = Candles();
    const OverlayProjection p(candles, Layout(), 300);
    EXPECT_DOUBLE_EQ(p.XOfTime(150), (0.5 + 1) * 10 + 4 + 3);
    EXPECT_DOUBLE_EQ(p.XOfTime(30600), (3 + 1) * 10 + 4 + 3);
    EXPECT_DOUBLE_EQ(p.YOfPrice(24.5), 2 * 5 + 2.5);
    EXPECT_DOUBLE_EQ(p.YOfPrice(25.1), 2.5);  // snapped to its row
}

TEST(OverlayProjection, VisibleTime) {
    const auto candles = Candles();
    FootprintLayout layout = Layout();
    layout.StartIndex = 1;
    layout.EndIndex = 4;
    // 20 candles past the last visible one decide: the width holds only 10 columns.
    OverlayProjection p(candles, layout, 300);
    EXPECT_EQ(p.VisibleTime(), std::make_pair(300.0 - 600, 30600.0 + 6000));
    EXPECT_FALSE(p.IsOutsideVisibleTime(-400, -300));
    EXPECT_TRUE(p.IsOutsideVisibleTime(-400, -301));
    EXPECT_TRUE(p.IsOutsideVisibleTime(36601, 40000));
    EXPECT_FALSE(p.IsOutsideVisibleTime(40000, 36600));
    // Narrow columns: as far as the width holds columns from the first visible candle.
    layout.ColumnPitch = 2;
    layout.Width = 1000;
    p = OverlayProjection(candles, layout, 300);
    EXPECT_EQ(p.VisibleTime().second, 300.0 + 500 * 300);
}

}  // namespace

}  // namespace overlay_projection_test
