/*
 * Draws the same simulated chart twice, once with the ease bars and once without, and checks where
 * the two pictures differ. Both come from one engine: RenderEase writes the first, then the
 * indicators are replaced and the plain chart is drawn as the reference. The difference must stay
 * inside the volume panel and left of the price axis.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QImage>

#include "App/Chart/FootprintRenderer.h"
#include "App/Diagnostics/SnapshotRenderer.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/EngineWaits.h"
#include "Support/Pixels.h"
#include "Support/TempFolder.h"

using vc::app::diagnostics::SnapshotRenderer;
namespace fs = std::filesystem;

namespace {

// Both pictures are brought to one pixel format so that they can be compared pixel by pixel.
QImage Load(const fs::path& file) {
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
}

// The "-facilidad" look: the chart of the headless mode with the ease bars in the strip of the
// volume panel and nothing else changed.
TEST(EasePicture, BarsInTheVolumePanelOnly) {
    const auto es = vc::core::market::Instruments::Get("ES");
    vc::core::chart::ChartEngine engine(es, vc::core::market::Timeframes::M5);
    vc::core::chart::SimulatedTickSource source(es, SnapshotRenderer::Seed);
    engine.PostTicks(std::make_shared<const std::vector<vc::core::market::Tick>>(source.InitialTicks(
        vc::core::market::Timeframes::M5, SnapshotRenderer::Candles, 1718395200, SnapshotRenderer::TicksPerCandle)));
    vc::test::TempFolder out;
    const fs::path ease = out / "es-facilidad.png";
    SnapshotRenderer::RenderEase(engine, ease, 1400, 800);

    engine.SetIndicators(SnapshotRenderer::ScenarioIndicators({}));
    const auto plain = vc::test::Flushed(engine);
    // The size must match the one given to RenderEase, or the pictures would differ far outside
    // the volume panel.
    const auto layout = SnapshotRenderer::LayoutOf(*plain, 1.2, true, 1400, 800);
    vc::app::chart::FootprintRenderer renderer;
    const fs::path reference = out / "es-sin.png";
    SnapshotRenderer::WritePicture(renderer, *plain, layout, std::nullopt, reference);
    engine.Dispose();

    const QRect changed = vc::test::ChangedArea(Load(reference), Load(ease));
    // Two equal pictures would mean that the bars were not drawn at all.
    ASSERT_FALSE(changed.isEmpty());
    // The panels are stacked from the top as plot, oscillator and volume, so the volume strip
    // begins at the sum of the first two heights.
    EXPECT_GE(changed.top(), layout.PlotHeight + layout.OscillatorHeight);
    EXPECT_LE(changed.bottom(), layout.PlotHeight + layout.OscillatorHeight + layout.VolumeHeight);
    EXPECT_LE(changed.right(), layout.AxisLeft);
    EXPECT_GT(changed.width(), 400);  // bars along the chart, past the first ten candles
}

}  // namespace
