/*
 * Checks the box drawn around a range of candles, the close button placed in such a box, and the
 * text of price labels. The box is computed from a result's candle times and tick range with a
 * projection and a layout, which have to agree, so both come from the same Layout().
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Rendering/RangeProfileGeometry.h"

namespace range_profile_geometry_test {

using vc::core::market::FootprintCandle;
using vc::core::indicators::RangeProfileResult;
using vc::core::rendering::FootprintLayout;
using vc::core::rendering::OverlayProjection;
using vc::core::rendering::RangeProfileGeometry;
using vc::core::rendering::RangeRect;

namespace {

constexpr double T0 = 1721000000;

// Columns 10 px apart from x = 0 with bodies 6 wide; rows 4 px with 100.00 in row 0; plot 200 px
// high, price axis at 300.
FootprintLayout Layout() {
    FootprintLayout l;
    l.StartIndex = 0;
    l.EndIndex = 8;
    l.ColumnPitch = 10;
    l.ColumnWidth = 8;
    l.BodyWidth = 6;
    l.LeftInset = 0;
    l.RowHeight = 4;
    l.TickSize = 0.25;
    l.HighestTicks = 400;
    l.PlotHeight = 200;
    l.AxisLeft = 300;
    l.Width = 378;
    return l;
}

TEST(RangeProfileGeometryTest, RangeBoxSpansTheCandleBodiesAndTradedRows) {
    std::vector<FootprintCandle> candles;
    for (int i = 0; i < 8; ++i) candles.emplace_back(T0 + 60 * i, 100, 100, 99, 100, 0.25);
    const FootprintLayout layout = Layout();
    const OverlayProjection projection(candles, layout, 60);
    RangeProfileResult result;
    result.FirstCandleTime = T0 + 120;
    result.LastCandleTime = T0 + 300;
    result.Profile.HighTicks = 396;
    result.Profile.LowTicks = 390;
    // T0 + 120 and T0 + 300 are candles 2 and 5: x runs from 2 × 10 = 20 to 5 × 10 + 6 = 56. Ticks
    // 396 and 390 are rows 4 and 10: y runs from 4 × 4 = 16 to 11 × 4 = 44, the lowest row
    // included.
    EXPECT_EQ(RangeProfileGeometry::RangeBox(result, projection, layout), (RangeRect{20, 16, 56, 44}));
}

TEST(RangeProfileGeometryTest, CloseButtonStaysInsideBoxAndPlot) {
    struct Case {
        const char* what;
        RangeRect box;
        RangeRect close;
    };
    // The button is 18 px square with a 4 px margin, so it starts 22 px before the right and
    // bottom edges, once these are held to the axis and the plot: 300 - 22 = 278. In a small box
    // the left and top margins win: 40 - 22 = 18 gives way to 20 + 4 = 24.
    const Case cases[] = {
        {"bottom-right corner, 4 px inside", {20, 16, 156, 144}, {134, 122, 152, 140}},
        {"box lower than 26 px: 4 px below its top", {20, 16, 156, 36}, {134, 20, 152, 38}},
        {"box narrower than 26 px: 4 px right of its left edge", {20, 16, 40, 144}, {24, 122, 42, 140}},
        {"box below the plot: 22 px above the plot's bottom", {20, 16, 156, 400}, {134, 178, 152, 196}},
        {"box past the price axis: left of the axis", {20, 16, 500, 144}, {278, 122, 296, 140}},
        {"edges left of and above the plot count as 0", {-50, -100, 10, -90}, {4, 4, 22, 22}},
    };
    for (const Case& c : cases) EXPECT_EQ(RangeProfileGeometry::RangeCloseBox(c.box, Layout()), c.close) << c.what;
}

}  // namespace

namespace {

// The tick size, not the price, sets the decimals: 401 still shows two at a tick of 0.25, and
// 6801.4375 is rounded to them.
TEST(RangeProfileGeometryTest, LabelledPriceHasTheTickSizesDecimals) {
    using vc::core::market::PriceMath;
    EXPECT_EQ(RangeProfileGeometry::LabelledPrice("POC", 412.5, PriceMath::DecimalsOf(0.25)), "POC 412.50");
    EXPECT_EQ(RangeProfileGeometry::LabelledPrice("VAH", 420.75, PriceMath::DecimalsOf(0.25)), "VAH 420.75");
    EXPECT_EQ(RangeProfileGeometry::LabelledPrice("VAL", 401, PriceMath::DecimalsOf(0.25)), "VAL 401.00");
    EXPECT_EQ(RangeProfileGeometry::LabelledPrice("POC", 1.1, PriceMath::DecimalsOf(0.01)), "POC 1.10");
    EXPECT_EQ(RangeProfileGeometry::LabelledPrice("POC", 4123, PriceMath::DecimalsOf(1)), "POC 4123");
    EXPECT_EQ(RangeProfileGeometry::LabelledPrice("VWAP", 6801.4375, PriceMath::DecimalsOf(0.25)), "VWAP 6801.44");
}

}  // namespace

}  // namespace range_profile_geometry_test
