#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QImage>

#include "App/Chart/ChartPalette.h"
#include "App/Diagnostics/SnapshotRenderer.h"
#include "Core/Common/Errors.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Support/FileText.h"
#include "Support/Pictures.h"
#include "Support/Pixels.h"
#include "Support/RenderFixture.h"
#include "Support/TempFolder.h"
#include "Support/TickWalk.h"

using vc::app::diagnostics::SnapshotRenderer;
using vc::test::TempFolder;
namespace fs = std::filesystem;

namespace {

TEST(SnapshotRenderer, PictureFiles) {
    EXPECT_EQ(SnapshotRenderer::PictureFile("/out/chart.png", ""), fs::path("/out/chart.png"));
    EXPECT_EQ(SnapshotRenderer::PictureFile("/out/chart.png", "-numeros"), fs::path("/out/chart-numeros.png"));
    EXPECT_EQ(SnapshotRenderer::PictureFile("/out/chart", ""), fs::path("/out/chart"));
    EXPECT_EQ(SnapshotRenderer::PictureFile("/out/chart", "-velas-poc"), fs::path("/out/chart-velas-poc.png"));
    EXPECT_EQ(SnapshotRenderer::PictureFile("rel.v2/chart.jpg", "-rampa"), fs::path("rel.v2/chart-rampa.png"));
}

// The progress file goes to the temporary folder, here one of the test's own.
class SnapshotRendererRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR")) oldTemp_ = old;
        ::setenv("TMPDIR", temp_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (oldTemp_.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", oldTemp_.c_str(), 1);
    }
    TempFolder temp_;
    TempFolder out_;
    std::string oldTemp_;
};

TEST_F(SnapshotRendererRun, WritesTheLooksThatCanBePaintedAndNotesThem) {
    const auto es = vc::core::market::Instruments::Get("ES");
    const auto& m5 = vc::core::market::Timeframes::M5;
    // 60 candles of 900 trades, the chart of the headless mode.
    const auto candles = vc::test::WalkCandles(es.TickSize, es.SimulatedStartPrice, m5, 60, 900, 1765900800, 3);
    const auto snapshot = vc::test::SnapshotOf(es, m5, candles);
    const fs::path file = out_ / "chart.png";
    SnapshotRenderer::RenderViews(snapshot, file, 1400, 800);

    std::string expected;
    for (const char* suffix : {"", "-numeros", "-modo-orden", "-gamma", "-velas", "-rampa", "-operativa", "-velas-poc"}) {
        const fs::path picture = SnapshotRenderer::PictureFile(file, suffix);
        const QImage image(QString::fromStdString(picture.string()));
        EXPECT_EQ(image.size(), QSize(1400, 800)) << picture;
        expected += "escrito " + picture.string() + "\n";
    }
    expected += "fin del bucle\n";
    EXPECT_EQ(SnapshotRenderer::ProgressFile(), temp_.Path() / "qzv-render-debug.txt");
    EXPECT_EQ(vc::test::ReadAll(SnapshotRenderer::ProgressFile()), expected);

    SnapshotRenderer::AppendProgress("otra");  // appended, never truncated
    EXPECT_EQ(vc::test::ReadAll(SnapshotRenderer::ProgressFile()), expected + "otra\n");
}

TEST_F(SnapshotRendererRun, SimulatedChartWithRangeProfileAndChartStyles) {
    const fs::path file = out_ / "es.png";
    SnapshotRenderer::RenderSimulatedToPng(file, 1400, 800);

    std::string expected;
    for (const char* suffix : {"", "-numeros", "-modo-orden", "-gamma", "-velas", "-rampa", "-operativa", "-velas-poc"})
        expected += "escrito " + SnapshotRenderer::PictureFile(file, suffix).string() + "\n";
    expected += "fin del bucle\nPNG escritos, cerrando motor\nmotor cerrado\n";
    EXPECT_EQ(vc::test::ReadAll(SnapshotRenderer::ProgressFile()), expected);

    const auto picture = [&](const char* suffix) {
        const QImage image(QString::fromStdString(SnapshotRenderer::PictureFile(file, suffix).string()));
        EXPECT_EQ(image.size(), QSize(1400, 800)) << suffix;
        return image.convertToFormat(QImage::Format_ARGB32);
    };
    const QImage base = picture("");
    // The range profile is the only difference from the base look, and it lies in the price plot
    // (800 px less the time strips and the 80 px volume panel).
    const QRect range = vc::test::ChangedArea(base, picture("-rango"));
    EXPECT_FALSE(range.isEmpty());
    EXPECT_LE(range.bottom(), 800 - 60 - 80);
    EXPECT_LE(range.right(), 1400 - 78);

    const QImage line = picture("-linea");
    const QImage heikin = picture("-heikin");
    EXPECT_GT(vc::test::CountNear(line, vc::app::chart::palette::StyleLine, 0, 0, 1322, 660, 8), 100);
    EXPECT_EQ(vc::test::CountNear(heikin, vc::app::chart::palette::StyleLine, 0, 0, 1322, 660, 8), 0);
    for (const char* suffix : {"-trades", "-psar-atr", "-osciladores"}) (void)picture(suffix);
    // The ranges look draws entry levels and pattern lines in blue, wedges in amber and stop
    // levels in red over the price plot.
    const QImage ranges = picture("-rangos");
    EXPECT_GT(vc::test::CountNear(ranges, qRgb(0x4d, 0xa3, 0xff), 0, 0, 1322, 660, 8), 500);
    EXPECT_GT(vc::test::CountNear(ranges, qRgb(0xd2, 0x99, 0x22), 0, 0, 1322, 660, 8), 200);
    EXPECT_GT(vc::test::CountNear(ranges, qRgb(0xef, 0x53, 0x50), 0, 0, 1322, 660, 8), 50);
}

TEST_F(SnapshotRendererRun, TheOperationsLookShowsTheSyntheticMacroEventsAsDashedLabelledLines) {
    const auto es = vc::core::market::Instruments::Get("ES");
    const auto& m5 = vc::core::market::Timeframes::M5;
    const auto candles = vc::test::WalkCandles(es.TickSize, es.SimulatedStartPrice, m5, 60, 900, 1765900800, 3);
    const auto snapshot = vc::test::SnapshotOf(es, m5, candles);
    const auto events = SnapshotRenderer::SyntheticMacroEvents(snapshot);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (vc::core::macro::MacroEvent{"NFP", "USD", candles[56].OpenTime(), "High", "200K", "180K"}));
    EXPECT_EQ(events[1], (vc::core::macro::MacroEvent{"PMI", "EUR", candles[53].OpenTime(), "Medium", "50.1", "49.8"}));

    const fs::path file = out_ / "chart.png";
    SnapshotRenderer::RenderViews(snapshot, file, 1400, 800);
    const QImage operations =
        QImage(QString::fromStdString(SnapshotRenderer::PictureFile(file, "-operativa").string())).convertToFormat(QImage::Format_ARGB32);
    const QImage base = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
    const auto layout = SnapshotRenderer::LayoutOf(snapshot, 1.2, true, 1400, 800);
    const vc::core::rendering::OverlayProjection projection(snapshot.Candles, layout, m5.Seconds);
    const struct {
        double Time;
        QRgb Colour;
    } lines[] = {{events[0].Time, qRgb(0xf8, 0x51, 0x49)}, {events[1].Time, qRgb(0xd2, 0x99, 0x22)}};
    for (const auto& line : lines) {
        const int x = static_cast<int>(std::floor(projection.XOfTime(line.Time)));
        // A dashed line down the plot: runs of the colour broken by gaps.
        int coloured = 0, breaks = 0;
        bool before = false;
        for (int y = 20; y < static_cast<int>(layout.PlotHeight); ++y) {
            bool near = false;
            for (int dx = 0; dx <= 1; ++dx) near = near || vc::test::Near(operations.pixel(x + dx, y), line.Colour, 40);
            coloured += near;
            breaks += before && !near;
            before = near;
        }
        EXPECT_GT(coloured, 100) << x;
        EXPECT_GT(breaks, 20) << x;
        // The label beside it at the top, "USD HH:mm" or "EUR HH:mm", in the same colour: in the
        // top row, or in the one under it where the header line holds the top row.
        EXPECT_GT(vc::test::CountNear(operations, line.Colour, x + 2, 2, x + 75, 35, 60), 15) << x;
        EXPECT_EQ(vc::test::CountNear(base, line.Colour, x + 2, 2, x + 75, 35, 60), 0) << x;
    }
    vc::test::KeepPicture(operations, "snapshot-operativa.png");
}

TEST_F(SnapshotRendererRun, NoTextOfAnyLookIsDrawnOverAnotherAtTheMainAndSidePaneSizes) {
    // The headless pictures at their own size, at a 1280 × 800 window's main chart and at a side
    // pane's: the renderer notes every pair of its texts that meet (header, heads-up display, axis
    // captions, candle labels against everything it placed).
    // Trades ending at two moments of a candle: its split of the trades, so the texts, differ.
    const struct {
        int Width, Height;
    } sizes[] = {{1400, 800}, {760, 560}, {420, 330}};
    for (const double end : {1765900800.0 + 42, 1765900800.0 + 251}) {
        for (const auto& size : sizes) {
            const fs::path file = out_ / ("es-" + std::to_string(size.Width) + ".png");
            SnapshotRenderer::RenderSimulatedToPng(file, size.Width, size.Height, end);
        }
    }
    const std::string progress = vc::test::ReadAll(SnapshotRenderer::ProgressFile());
    EXPECT_EQ(progress.find("textos solapados"), std::string::npos) << progress;
    EXPECT_TRUE(fs::exists(out_ / "es-420-osciladores.png"));
}

TEST_F(SnapshotRendererRun, NoCandlesIsAnError) {
    const auto es = vc::core::market::Instruments::Get("ES");
    const auto snapshot = vc::test::SnapshotOf(es, vc::core::market::Timeframes::M5, vc::core::market::CandleList::Empty());
    EXPECT_THROW(SnapshotRenderer::RenderViews(snapshot, out_ / "x.png", 1400, 800), vc::core::common::Error);
}

}  // namespace
