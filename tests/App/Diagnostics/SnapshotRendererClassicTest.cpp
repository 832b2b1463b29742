/*
 * Draws charts to PNG files and compares their pixels. Each test makes one picture without and one
 * with the additions from the same data and at the same size, so the area that differs is what the
 * trades or indicators drew. The first test also checks the made-up trades themselves before
 * drawing them, and the second feeds a live ChartEngine instead of a ready snapshot.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QImage>

#include "App/Chart/FootprintRenderer.h"
#include "App/Diagnostics/SnapshotRenderer.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Common/Errors.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/Pixels.h"
#include "Support/RenderFixture.h"
#include "Support/TempFolder.h"
#include "Support/TickWalk.h"

using vc::app::diagnostics::SnapshotRenderer;
namespace fs = std::filesystem;

namespace {

// A missing or unreadable file gives a null image, whose size fails the check. Both pictures of a
// comparison get the same pixel format, so their values can be compared directly.
QImage Picture(const fs::path& file) {
    const QImage image(QString::fromStdString(file.string()));
    EXPECT_EQ(image.size(), QSize(1400, 800)) << file;
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The pictures go to a folder of the test's own; so does the progress file.
class SnapshotRendererClassic : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR")) oldTemp_ = old;
        ::setenv("TMPDIR", temp_.Path().c_str(), 1);
    }
    void TearDown() override {
        // An empty oldTemp_ stands for a variable that was not set.
        if (oldTemp_.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", oldTemp_.c_str(), 1);
    }
    vc::test::TempFolder temp_;
    vc::test::TempFolder out_;
    std::string oldTemp_;
};

TEST_F(SnapshotRendererClassic, TheClosedTradesAreLaidOutOnTheBaseLook) {
    const auto es = vc::core::market::Instruments::Get("ES");
    const auto& m5 = vc::core::market::Timeframes::M5;
    const auto candles = vc::test::WalkCandles(es.TickSize, es.SimulatedStartPrice, m5, 60, 300, 1765900800, 3);
    const auto snapshot = vc::test::SnapshotOf(es, m5, candles);

    const auto trades = SnapshotRenderer::SyntheticTrades(snapshot);
    ASSERT_EQ(trades.size(), 2u);
    EXPECT_TRUE(trades[0].IsBuy && trades[0].IsReal);
    // Candles are counted back from the newest of the 60: the long enters at index 60 - 1 - 29 =
    // 30 and leaves at 52, 6 above that close. The short leaves at index 56, 6 below its close.
    EXPECT_EQ(trades[0].EntryTime, candles[60 - 1 - 29].OpenTime());
    EXPECT_EQ(trades[0].ExitPrice, candles[60 - 1 - 7].Close() + 6);
    EXPECT_TRUE(!trades[1].IsBuy && !trades[1].IsReal);
    EXPECT_EQ(trades[1].ExitPrice, candles[60 - 1 - 3].Close() - 6);
    EXPECT_EQ(trades[1].PointValue, 50);
    EXPECT_EQ(trades[1].TradedSymbol, "ES");

    const fs::path file = out_ / "es.png";
    vc::app::chart::FootprintRenderer renderer;  // the base look: no crosshair, nothing added
    SnapshotRenderer::WritePicture(renderer, snapshot, SnapshotRenderer::LayoutOf(snapshot, 1.2, true, 1400, 800),
                                   std::nullopt, file);
    SnapshotRenderer::RenderTrades(snapshot, SnapshotRenderer::PictureFile(file, "-trades"), 1400, 800);
    const QImage base = Picture(file);
    const QImage traded = Picture(SnapshotRenderer::PictureFile(file, "-trades"));
    const QRect changed = vc::test::ChangedArea(base, traded);
    EXPECT_FALSE(changed.isEmpty());
    // 1400 - 78 = 1322 is the right edge of the plot, which is also where the pixel counts below
    // stop.
    EXPECT_LE(changed.right(), 1400 - 78);  // the marks stay in the plot
    // The exit dots: the long closed above the short's exit.
    EXPECT_GT(vc::test::CountNear(traded, 0xff3fb950, 0, 0, 1322, 660, 4) + vc::test::CountNear(traded, 0xfff85149, 0, 0, 1322, 660, 4), 10);

    // With 29 candles the long's entry would be at index 29 - 1 - 29 = -1, so the trades cannot be
    // placed and the call throws.
    const auto few = vc::test::SnapshotOf(es, m5, vc::test::WalkCandles(es.TickSize, es.SimulatedStartPrice, m5, 29, 50, 1765900800, 3));
    EXPECT_THROW(SnapshotRenderer::SyntheticTrades(few), vc::core::common::Error);
}

TEST_F(SnapshotRendererClassic, TheIndicatorLooksShowTheSarTheStopAndThreeOscillatorPanels) {
    const auto es = vc::core::market::Instruments::Get("ES");
    const auto& m5 = vc::core::market::Timeframes::M5;
    vc::core::chart::ChartEngine engine(es, m5);
    vc::core::chart::SimulatedTickSource source(es, 3);
    engine.PostTicks(std::make_shared<const std::vector<vc::core::market::Tick>>(
        source.InitialTicks(m5, 60, 1765900800, 200)));
    // Waits for the posted ticks to be worked into the chart; drawing sooner could show a chart
    // without them.
    engine.FlushAsync().get();

    const fs::path file = out_ / "es.png";
    SnapshotRenderer::RenderStyled(engine, SnapshotRenderer::PictureFile(file, "-plain"), 1400, 800, 0, {});
    SnapshotRenderer::RenderClassicIndicators(engine, file, 1400, 800);
    // Disposed only after both drawing calls, which read the engine; the checks below need just
    // the files.
    engine.Dispose();

    const QImage plain = Picture(SnapshotRenderer::PictureFile(file, "-plain"));
    const QImage sar = Picture(SnapshotRenderer::PictureFile(file, "-psar-atr"));
    const QRect changed = vc::test::ChangedArea(plain, sar);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_LE(changed.right(), 1400 - 78);

    // Three panels under the prices: the RSI, the stochastic's %K and the MACD line and histogram.
    const QImage panels = Picture(SnapshotRenderer::PictureFile(file, "-osciladores"));
    // This colour does not occur in the plain picture, so the pixels counted in the next check
    // come from the added panels.
    EXPECT_EQ(vc::test::CountNear(plain, 0xffb084f5, 0, 0, 1322, 800, 8), 0);
    EXPECT_GT(vc::test::CountNear(panels, 0xffb084f5, 0, 250, 1322, 700, 8), 50);
    EXPECT_GT(vc::test::CountNear(panels, 0xff58a6ff, 0, 250, 1322, 700, 8), 100);
    // The panels must change more than 300 of the picture's 800 rows, which a few thin lines in
    // one place would not do.
    EXPECT_TRUE(vc::test::ChangedArea(plain, panels).height() > 300);
}

}  // namespace
