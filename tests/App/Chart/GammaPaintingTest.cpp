#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "App/Chart/ChartPalette.h"
#include "Core/Gamma/GammaSnapshot.h"
#include "Support/Pixels.h"

using namespace vc::app::chart;
using vc::core::chart::ChartSnapshot;
using vc::core::gamma::GammaLevelsSettings;
using vc::core::gamma::GammaSnapshot;
using vc::core::gamma::UnderlyingIndex;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::core::rendering::FootprintLayout;
using vc::core::rendering::GammaOverlay;
using vc::test::Blend;
using vc::test::ChangedArea;
using vc::test::ColumnsLayout;
using vc::test::ListOf;
using vc::test::MakeCandle;
using vc::test::Near;
using vc::test::RenderFrame;
using vc::test::RunRight;
using vc::test::SnapshotOf;

namespace gamma_painting {
namespace {

constexpr QRgb LabelBox = 0xAA121212;

// Rows of 4 px from 6810.00 down (6805.00 is the row at y 80, its middle y 82); no candles in the
// way of the levels.
FootprintLayout Layout(double width = 600, double plotHeight = 240) {
    FootprintLayout l = ColumnsLayout(1, width, plotHeight + 100, plotHeight);
    l.ShowBarStats = false;
    return l;
}

ChartSnapshot Chart() {
    return SnapshotOf(Instruments::Get("ES"), Timeframes::M5, ListOf({MakeCandle(1741962900, 6797, 6797.25, 6796.75, 6797, {})}));
}

// Lines only, at index levels equal to chart prices.
GammaLevelsSettings LinesOnly() {
    GammaLevelsSettings s;
    s.BasisMode = "manual";
    s.ManualBasis = 0;
    s.ShowRegime = false;
    s.ShowStatus = false;
    return s;
}

FrameOverlays WithGamma(GammaSnapshot snapshot, GammaLevelsSettings settings, std::optional<std::string> error = {}) {
    FrameOverlays overlays;
    overlays.Gamma = GammaOverlay{std::make_shared<const GammaSnapshot>(std::move(snapshot)), std::move(settings), std::move(error)};
    return overlays;
}

GammaSnapshot Levels(std::optional<double> call, std::optional<double> zero, std::optional<double> put) {
    GammaSnapshot s;
    s.Underlying = UnderlyingIndex::Sp500();
    s.Levels.Spot = 6800;
    s.Levels.CallWall = call;
    s.Levels.ZeroGamma = zero;
    s.Levels.PutWall = put;
    return s;
}

// The runs of label-box pixels down one column: (first row, last row).
std::vector<std::pair<int, int>> BoxRuns(const QImage& image, int x, int bottom) {
    const QRgb box = Blend(LabelBox & 0xFFFFFF, qAlpha(LabelBox), palette::Background);
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < bottom; ++y) {
        if (!Near(image.pixel(x, y), box, 3)) continue;
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.emplace_back(y, y);
    }
    return runs;
}

TEST(GammaPaintingTest, CloseLevelsGetStackedLabelsAndAnOffScreenLevelNothing) {
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout();
    const GammaLevelsSettings settings = LinesOnly();
    const QImage image = RenderFrame(renderer, Chart(), layout, std::nullopt, WithGamma(Levels(6805.0, 6804.5, 6815), settings));

    const QRgb call = Blend(0x4caf50, 0xdc, palette::Background);
    const QRgb zero = Blend(0x9e9e9e, 0xdc, palette::Background);
    EXPECT_TRUE(Near(image.pixel(5, 82), call, 3)) << std::hex << image.pixel(5, 82);
    EXPECT_TRUE(Near(image.pixel(5, 90), zero, 3)) << std::hex << image.pixel(5, 90);

    // Down the labels' right end: the upper box, then the lower one (crossed by its own line).
    const auto runs = BoxRuns(image, static_cast<int>(layout.AxisLeft) - 14, 200);
    ASSERT_GE(runs.size(), 2u);
    EXPECT_LE(runs[0].second, 82);                 // the upper label sits above its line
    EXPECT_LE(runs[1].first - runs[0].second, 3);  // the lower one pushed just below it
    EXPECT_GT(runs.back().second, 90);             // and so across its own line
    EXPECT_LT(runs.back().second, 82 + (runs[0].second - runs[0].first) + 4);

    // The put wall above the visible prices drew nothing and moved nothing.
    const QImage without = RenderFrame(renderer, Chart(), layout, std::nullopt, WithGamma(Levels(6805.0, 6804.5, std::nullopt), settings));
    EXPECT_TRUE(ChangedArea(image, without).isEmpty());
}

TEST(GammaPaintingTest, TheStrikeProfileTakesItsShareOfThePlotAndTheStrikeStep) {
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout(1078);  // price axis at x 1000
    GammaLevelsSettings settings = LinesOnly();
    settings.ShowStrikeProfile = true;
    settings.StrikeProfileMode = "split";
    settings.StrikeProfileExpiry = "all";
    settings.StrikeProfileWidthPercent = 30;
    settings.StrikeProfileThicknessPercent = 50;
    GammaSnapshot snapshot = Levels(std::nullopt, std::nullopt, std::nullopt);
    snapshot.Levels.Strikes = {{6805, 1e9, 2e9}, {6800, 0.5e9, 0}};
    const QImage image = RenderFrame(renderer, Chart(), layout, std::nullopt, WithGamma(snapshot, settings));
    if (const char* out = std::getenv("VC_GAMMA_PROFILE_PNG")) image.save(QString::fromLocal8Bit(out));

    const QRgb callBar = Blend(0x26A69A, 200, palette::Background);
    const QRgb putBar = Blend(0xEF5350, 200, palette::Background);
    const int axisX = 1000 - 2 - 150;
    int putRun = 0;
    for (int x = axisX - 1; x > 0; --x) putRun += Near(image.pixel(x, 82), putBar, 3);
    EXPECT_NEAR(putRun, 150, 3);  // the largest bar: 30 % of half the plot
    EXPECT_NEAR(RunRight(image, callBar, axisX + 1, 82, 3), 75, 3);  // half of it
    int height = 0;
    for (int y = 0; y < 240; ++y) height += Near(image.pixel(axisX - 75, y), putBar, 3);
    EXPECT_NEAR(height, 40, 2);  // 5 points / 0.25 × 4 px × 50 %
    EXPECT_TRUE(Near(image.pixel(axisX, 10), Blend(0xA0A0A0, 0x5A, palette::Background), 3));
    // Compact amounts beside the bars in their opaque colours ("+1.0B" right, "-2.0B" left).
    EXPECT_GT(vc::test::CountNear(image, 0xFF26A69A, axisX + 79, 74, axisX + 140, 92, 40), 0);
    EXPECT_GT(vc::test::CountNear(image, 0xFFEF5350, axisX - 220, 74, axisX - 154, 92, 40), 0);
    // Row 6800 carries a call bar of a quarter of the plot share.
    EXPECT_NEAR(RunRight(image, callBar, axisX + 1, 162, 3), 37, 3);
}

TEST(GammaPaintingTest, TheInfoBoxSitsBottomLeftAndIsPinnedToTheTopOfALowPlot) {
    FootprintRenderer renderer;
    GammaLevelsSettings settings;
    FrameOverlays overlays;
    overlays.Gamma = GammaOverlay{nullptr, settings, std::string("HttpError: sin conexión")};
    const QImage tall = RenderFrame(renderer, Chart(), Layout(), std::nullopt, overlays);
    const QRgb border = 0xFF9E9E9E;
    int borderRow = -1;
    for (int y = 0; y < 240; ++y)
        if (Near(tall.pixel(30, y), border, 3)) {
            borderRow = y;
            break;
        }
    EXPECT_GT(borderRow, 150);  // near the bottom of the plot
    EXPECT_GT(vc::test::CountNear(tall, 0xFFFF6A3D, 15, borderRow, 400, 230, 60), 0);  // the error in the warning colour

    const QImage low = RenderFrame(renderer, Chart(), Layout(600, 12), std::nullopt, overlays);
    EXPECT_TRUE(Near(low.pixel(30, 0), border, 3)) << std::hex << low.pixel(30, 0);

    settings.ShowRegime = false;
    settings.ShowStatus = false;
    overlays.Gamma = GammaOverlay{nullptr, settings, std::nullopt};
    const QImage none = RenderFrame(renderer, Chart(), Layout(), std::nullopt, overlays);
    EXPECT_TRUE(ChangedArea(none, RenderFrame(renderer, Chart(), Layout())).isEmpty());
}

TEST(GammaPaintingTest, CompactDollarsAndLabelledStrikes) {
    EXPECT_EQ(FootprintRenderer::CompactDollars(2.34e9), "+2.3B");
    EXPECT_EQ(FootprintRenderer::CompactDollars(-850e6), "-850.0M");
    EXPECT_EQ(FootprintRenderer::CompactDollars(12.4e3), "+12K");
    EXPECT_EQ(FootprintRenderer::CompactDollars(0), "+0");
    const std::vector<vc::core::gamma::StrikeExposure> rows{{1, 5, 0}, {2, 9, 1}, {3, 1, 7}, {4, 3, 8}, {5, 0, 2}};
    const auto calls = [](const vc::core::gamma::StrikeExposure& r) { return r.CallGex; };
    const auto puts = [](const vc::core::gamma::StrikeExposure& r) { return r.PutGex; };
    EXPECT_EQ(FootprintRenderer::LargestStrikesPerSide(rows, 2, calls, puts), (std::set<double>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace gamma_painting
