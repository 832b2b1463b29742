/*
 * Paints overlays onto one chart of ten candles and checks the resulting images at chosen pixels.
 * Layout and Snapshot give each test the same empty stage, with the candles out of view, so what
 * appears in the plot comes from the overlay under test. Expected colours are computed with Blend
 * in the order of painting. Where an item has no fixed place, two frames that differ in one input
 * are compared and ChangedArea gives its rectangle. Places of CRT boxes come from
 * CrtOverlay::Layout, called with the layout that is used to paint.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "App/Chart/ChartPalette.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Rendering/CrtOverlay.h"
#include "Support/Pixels.h"

using namespace vc::app::chart;
using vc::core::brokers::ClosedTrade;
using vc::core::chart::ChartSnapshot;
using vc::core::analysis::CrtHit;
using vc::core::analysis::CrtResult;
using vc::core::analysis::CrtStatus;
using vc::core::market::FrozenCandle;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::core::indicators::CrtSettings;
using vc::core::rendering::TradeMark;
using vc::core::indicators::TradesOnChartSettings;
using vc::core::macro::MacroEvent;
using vc::core::macro::MacroLine;
using vc::core::rendering::CrtBox;
using vc::core::rendering::CrtOverlay;
using vc::core::rendering::CrtStatsHud;
using vc::core::gamma::GammaLevelsSettings;
using vc::core::rendering::FootprintLayout;
using vc::core::rendering::GammaOverlay;
using vc::core::rendering::TradesOverlay;
using vc::test::Blend;
using vc::test::ChangedArea;
using vc::test::ColumnsLayout;
using vc::test::CountNear;
using vc::test::ListOf;
using vc::test::MakeCandle;
using vc::test::Near;
using vc::test::RenderFrame;
using vc::test::SnapshotOf;

namespace crt_and_trades_painting_test {

// A multiple of 300, so it is an M5 open time; candle i opens at T0 + 300 * i.
constexpr double T0 = 1741962900;

// Ten M5 candles in columns 60 px apart from x = 0; rows 4 px from 6810.00 down.
FootprintLayout Layout() {
    FootprintLayout l = ColumnsLayout(10, 700, 320, 240, 0);
    // Without bar statistics the foot of the plot holds nothing but what a test adds.
    l.ShowBarStats = false;
    return l;
}

// Candles far below the rows the tests look at (at 6790.00, off the plot).
ChartSnapshot Snapshot() {
    std::vector<FrozenCandle> list;
    // All ten candles are flat and without levels, and they are equal in each call, so two frames
    // differ by their overlays alone.
    for (int i = 0; i < 10; ++i) list.push_back(MakeCandle(T0 + 300 * i, 6790, 6790, 6790, 6790, {}));
    return SnapshotOf(Instruments::Get("ES"), Timeframes::M5, ListOf(std::move(list), false));
}

// An up setup over candles 2 … 6 swept at candle 4: range 6808 … 6800, entry 6802, stop 6799,
// target 6806.50.
CrtResult UpSetup(CrtStatus status, std::optional<CrtHit> hit = std::nullopt) {
    // The times pick the columns: 600 / 300 is candle 2, 1200 / 300 candle 4 and 1800 / 300 candle
    // 6. The risk is 6802 - 6799 = 3 points and the reward 6806.50 - 6802 = 4.50, a ratio of 1.5.
    CrtResult r;
    r.Direction = 1;
    r.Status = status;
    r.RangeTime = T0 + 600;
    r.SweepTime = T0 + 1200;
    r.EndTime = T0 + 1800;
    r.RangeHigh = 6808;
    r.RangeLow = 6800;
    r.EntryLevel = 6802;
    r.StopLevel = 6799;
    r.TargetLevel = 6806.5;
    // Closed follows from the hit, so a setup made without one counts as still open.
    r.Closed = hit.has_value();
    r.Hit = hit;
    return r;
}

// Puts the given setups on the standard chart. The list is taken by value and moved into a shared
// constant vector, which the snapshot then holds.
ChartSnapshot WithSetups(std::vector<CrtResult> results) {
    ChartSnapshot s = Snapshot();
    s.CrtResults = std::make_shared<const std::vector<CrtResult>>(std::move(results));
    return s;
}

// Samples one pixel left and one right of the sweep at the same height, so the zone is the one
// thing that tells them apart. The same pixel is then read with the zones switched off.
TEST(CrtPainting, RangeFillZonesAndLines) {
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout();
    const ChartSnapshot snapshot = WithSetups({UpSetup(CrtStatus::Confirmed)});
    // The box comes from the same setups, candles and layout as the painted frame, so its edges
    // can serve as pixel positions.
    const CrtBox box = CrtOverlay::Layout(*snapshot.CrtResults, snapshot.Candles, layout)[0];
    const QImage image = RenderFrame(renderer, snapshot, layout);
    // Left of the sweep only the range fill (alpha 22); right of it the reward zone over it.
    const int yAboveEntry = static_cast<int>(box.EntryY) - 3;
    // 0x16 is the alpha of 22. The result is kept because the reward zone is blended over it, not
    // over the bare background.
    const QRgb range = Blend(palette::Up, 0x16, palette::Background);
    EXPECT_TRUE(Near(image.pixel(static_cast<int>(box.Left) + 5, yAboveEntry), range));
    // The zone has alpha 0x1E, that is 30. Blending order matters: the range colour must be the
    // lower layer here.
    EXPECT_TRUE(Near(image.pixel(static_cast<int>(box.SweepLeft) + 5, yAboveEntry), Blend(palette::Up, 0x1E, range)));
    // Solid target and stop lines from the sweep to the right edge at alpha 220.
    const QRgb stop = Blend(palette::Down, 220, Blend(palette::Down, 0x1E, palette::Background));
    // The stop at 6799 lies below the range low of 6800, so no range fill is under the line. Its
    // pixel row may lie on the bare background or on the risk zone, hence the sum of both colours.
    // The line has to cover the width from sweep to right edge, less 3 px for rounding at the
    // ends.
    EXPECT_GT(CountNear(image, Blend(palette::Down, 220, palette::Background), static_cast<int>(box.SweepLeft),
                        static_cast<int>(box.StopY), static_cast<int>(box.Right), static_cast<int>(box.StopY) + 1, 6) +
                  CountNear(image, stop, static_cast<int>(box.SweepLeft), static_cast<int>(box.StopY),
                            static_cast<int>(box.Right), static_cast<int>(box.StopY) + 1, 6),
              static_cast<int>(box.Right - box.SweepLeft) - 3);

    // With the zones off, the pixel right of the sweep must fall back to the plain range fill.
    CrtSettings noZones;
    noZones.ShowZones = false;
    FrameOverlays overlays;
    overlays.Crt = noZones;
    const QImage plain = RenderFrame(renderer, snapshot, layout, std::nullopt, overlays);
    EXPECT_TRUE(Near(plain.pixel(static_cast<int>(box.SweepLeft) + 5, yAboveEntry), range));
}

// An invalidated setup shows just when ShowInvalidated is on, and then with weaker alphas: 10
// instead of 22 for the range and 70 instead of 220 for the lines.
TEST(CrtPainting, InvalidatedSetupIsFaintWithoutZones) {
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout();
    CrtSettings all;
    all.ShowInvalidated = true;
    FrameOverlays overlays;
    overlays.Crt = all;
    const ChartSnapshot snapshot = WithSetups({UpSetup(CrtStatus::Invalidated)});
    // Layout gets the same settings as the frame, so that the box asked for is the one painted.
    const CrtBox box = CrtOverlay::Layout(*snapshot.CrtResults, snapshot.Candles, layout, all)[0];
    const QImage image = RenderFrame(renderer, snapshot, layout, std::nullopt, overlays);
    const QRgb range = Blend(palette::Up, 0x0A, palette::Background);
    // This pixel would lie in the reward zone of a confirmed setup; here it must show the range
    // fill alone.
    EXPECT_TRUE(Near(image.pixel(static_cast<int>(box.SweepLeft) + 5, static_cast<int>(box.EntryY) - 3), range));
    EXPECT_TRUE(Near(image.pixel(static_cast<int>(box.SweepLeft) + 5, static_cast<int>(box.TargetY)),
                     Blend(palette::Up, 70, range)));
    // Default settings do not show it.
    EXPECT_TRUE(ChangedArea(RenderFrame(renderer, Snapshot(), layout),
                            RenderFrame(renderer, snapshot, layout))
                    .isEmpty());
}

// The two setups differ in their outcome alone, so the changed area between their frames is the
// badge itself.
TEST(CrtPainting, OutcomeBadgeOnlyWithLabels) {
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout();
    const ChartSnapshot won = WithSetups({UpSetup(CrtStatus::Confirmed, CrtHit::Target)});
    const ChartSnapshot open = WithSetups({UpSetup(CrtStatus::Confirmed)});
    const CrtBox box = CrtOverlay::Layout(*won.CrtResults, won.Candles, layout)[0];
    const QRect badge = ChangedArea(RenderFrame(renderer, open, layout), RenderFrame(renderer, won, layout));
    // The badge sits on the target line with its centre 11 px inside the right edge of the box.
    EXPECT_NEAR(badge.center().x(), box.Right - 11, 1.5);
    EXPECT_NEAR(badge.center().y(), box.TargetY, 1.5);
    EXPECT_NEAR(badge.width(), 17, 2);

    // With labels off the frames must be equal, which also shows that the outcome changes nothing
    // else in the picture.
    CrtSettings noLabels;
    noLabels.ShowLabels = false;
    FrameOverlays overlays;
    overlays.Crt = noLabels;
    EXPECT_TRUE(ChangedArea(RenderFrame(renderer, open, layout, std::nullopt, overlays),
                            RenderFrame(renderer, won, layout, std::nullopt, overlays))
                    .isEmpty());
}

TEST(CrtPainting, StatisticsBoxInTheLowerLeftCorner) {
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout();
    FrameOverlays overlays;
    overlays.CrtStatistics = CrtStatsHud{{"CRT por ticks", "8 operaciones", "+3,5 R"}, std::nullopt};
    const QImage neutral = RenderFrame(renderer, Snapshot(), layout, std::nullopt, overlays);
    const QRect box = ChangedArea(RenderFrame(renderer, Snapshot(), layout), neutral);
    EXPECT_EQ(box.left(), 8);
    EXPECT_NEAR(box.top(), 240 - 8 - 60, 1);  // 3 lines: 60 px high
    EXPECT_NEAR(box.bottom(), 240 - 8, 1);
    // Line 2 is neutral without a result, green or red with one.
    const auto lineTwo = [&](const QImage& image, QRgb colour) {
        // The box starts at y = 240 - 8 - 60 = 172, so this band runs from 208 to 221 and takes in
        // the second line of text without its neighbours. The wide tolerance of 20 lets smoothed
        // glyph edges count.
        return CountNear(image, colour, 14, 240 - 8 - 60 + 36, 150, 240 - 8 - 60 + 49, 20);
    };
    EXPECT_EQ(lineTwo(neutral, palette::Up), 0);
    overlays.CrtStatistics->Positive = true;
    EXPECT_GT(lineTwo(RenderFrame(renderer, Snapshot(), layout, std::nullopt, overlays), palette::Up), 5);
    overlays.CrtStatistics->Positive = false;
    EXPECT_GT(lineTwo(RenderFrame(renderer, Snapshot(), layout, std::nullopt, overlays), palette::Down), 5);
}

// Over the gamma box, which holds the plot's foot at the left, the statistics stand clear of it.
TEST(CrtPainting, TheStatisticsBoxStandsClearOfTheGammaBox) {
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout();
    FrameOverlays gamma;
    // There is no gamma data here, just an error text, and that alone is enough for a box to be
    // painted.
    gamma.Gamma = GammaOverlay{nullptr, GammaLevelsSettings{}, std::string("HttpError: sin conexión")};
    FrameOverlays both = gamma;
    both.CrtStatistics = CrtStatsHud{{"CRT por ticks", "8 operaciones", "+3,5 R"}, std::nullopt};
    // The frame with the gamma box is the baseline for both comparisons: against the empty chart
    // it gives the gamma box, against the frame with both it gives the statistics.
    const QImage withGamma = RenderFrame(renderer, Snapshot(), layout, std::nullopt, gamma);
    const QRect gammaBox = ChangedArea(withGamma, RenderFrame(renderer, Snapshot(), layout));
    const QRect statistics = ChangedArea(RenderFrame(renderer, Snapshot(), layout, std::nullopt, both), withGamma);
    // Both must have been painted first, since an empty rectangle intersects nothing and the check
    // below would then pass without meaning.
    ASSERT_FALSE(gammaBox.isEmpty());
    ASSERT_FALSE(statistics.isEmpty());
    EXPECT_FALSE(statistics.intersects(gammaBox)) << statistics.top() << "…" << statistics.bottom() << " over "
                                                  << gammaBox.top() << "…" << gammaBox.bottom();
    EXPECT_EQ(statistics.left(), 8);  // at the left still, above the gamma box
    EXPECT_NEAR(statistics.height(), 60, 1);
}

TEST(MacroEventsPainting, DashedLineAndLabelInTheImpactColour) {
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout();
    FrameOverlays overlays;
    // The first value of each line is its x in pixels; the counts below look for the lines at
    // exactly 305 and 425.
    overlays.MacroLines = std::make_shared<const std::vector<MacroLine>>(std::vector<MacroLine>{
        {305, MacroEvent{"NFP", "USD", T0 + 1500, "High", "200K", "180K"}, "USD 14:30"},
        {425, MacroEvent{"PMI", "EUR", T0 + 2100, "Low", "", ""}, "EUR 15:00"}});
    const QImage image = RenderFrame(renderer, Snapshot(), layout, std::nullopt, overlays);
    // Counting starts at y = 20 to stay below the label, which is looked for in the top 16 px.
    const int high = CountNear(image, 0xFFF85149u, 305, 20, 306, 240);
    // One period is 4 + 3 = 7 px, so 220 px hold 220 * 4 / 7 = 125 coloured ones. The margin of 4
    // allows for a dash cut at either end.
    EXPECT_NEAR(high, 220 * 4 / 7, 4);  // dashed 4 on, 3 off
    EXPECT_GT(CountNear(image, 0xFF8B949Eu, 425, 20, 426, 240), 100);
    EXPECT_GT(CountNear(image, 0xFFF85149u, 307, 0, 380, 16, 40), 5);  // the label
}

// Paints one trade with its entry at (100, 100) and its exit at (300, 100). The sell goes from
// 6805 down to 6803, so it wins. The level connector lets a single pixel row be counted for its
// dashes.
TEST(TradesPainting, TrianglesConnectorsAndExitDots) {
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout();
    ClosedTrade winningSell;
    winningSell.IsBuy = false;
    winningSell.EntryPrice = 6805;
    winningSell.ExitPrice = 6803;
    TradesOnChartSettings settings;
    settings.BuyColor = "#ff00ff00";
    settings.SellColor = "#ffff0000";
    settings.LineColor = "#ffffffff";
    settings.ArrowSize = 14;
    const auto paint = [&](int opacity) {
        // Changes the captured settings, then copies them into the overlay, so each frame keeps
        // its own opacity.
        settings.LineOpacityPercent = opacity;
        FrameOverlays overlays;
        overlays.Trades = TradesOverlay{std::make_shared<const std::vector<TradeMark>>(
                                            std::vector<TradeMark>{{winningSell, 100, 100, 300, 100}}),
                                        std::make_shared<const TradesOnChartSettings>(settings)};
        return RenderFrame(renderer, Snapshot(), layout, std::nullopt, overlays);
    };
    const QImage image = paint(150);
    // A sell points down: its base lies above the entry, in the sell colour.
    EXPECT_GT(CountNear(image, 0xFFFF0000u, 92, 86, 109, 100), 30);
    // Below the entry there must be nothing in the sell colour, or the triangle would point the
    // wrong way or sit on the wrong side.
    EXPECT_EQ(CountNear(image, 0xFFFF0000u, 92, 101, 109, 116), 0);
    // The winning trade's exit dot in the buy colour.
    EXPECT_GT(CountNear(image, 0xFF00FF00u, 296, 96, 305, 105), 10);
    // The connector: 150 % counts as 100 (alpha FF), 50 % gives alpha 127, -5 % nothing.
    const auto connector = [](const QImage& i, QRgb c) { return CountNear(i, c, 120, 100, 280, 101, 2); };
    // The row is read from x = 120 to 280, clear of the triangle and the exit dot. Of these 160
    // px, 160 * 4 / 7 = 91 belong to dashes.
    EXPECT_NEAR(connector(image, 0xFFFFFFFFu), 160 * 4 / 7, 4);
    // Half of 255 is 127.5, cut to 127, and the expected colour is white blended with that alpha
    // over the background.
    EXPECT_NEAR(connector(paint(50), Blend(0xFFFFFFFFu, 127, palette::Background)), 160 * 4 / 7, 4);
    // A negative opacity counts as 0, so all 160 px must still be background.
    EXPECT_EQ(connector(paint(-5), palette::Background), 160);
}

}  // namespace crt_and_trades_painting_test
