#pragma once
// Small charts for the renderer's picture tests: candles with chosen levels, frames rendered into
// images, and comparison with golden pictures.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "App/Chart/FootprintRenderer.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Market/CandleList.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/FrozenCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/Golden.h"

namespace vc::test {

struct Level {
    std::int32_t Ticks;
    double Buy;
    double Sell;
};

// A candle on the 0.25 grid with the given levels (a level with no volume is kept as an empty one).
inline core::market::FrozenCandle MakeCandle(double openTime, double open, double high, double low, double close,
                                                   std::initializer_list<Level> levels, double barVolume = 0) {
    core::market::FootprintCandle c(openTime, open, high, low, close, 0.25);
    for (const Level& l : levels) {
        if (l.Buy > 0 || l.Sell == 0) c.AddVolume(l.Ticks, l.Buy, true);
        if (l.Sell > 0) c.AddVolume(l.Ticks, l.Sell, false);
    }
    c.SetBarVolume(barVolume);
    return core::market::FrozenCandle(c);
}

// A published chart with these candles.
inline core::chart::ChartSnapshot SnapshotOf(const core::market::Instrument& instrument,
                                              const core::market::Timeframe& timeframe, core::market::CandleList candles,
                                              std::optional<core::analysis::HudSnapshot> hud = std::nullopt) {
    core::chart::ChartSnapshot snapshot = core::chart::ChartSnapshot::EmptyFor(instrument, timeframe);
    snapshot.Revision = 1;
    snapshot.Candles = std::move(candles);
    snapshot.Hud = std::move(hud);
    return snapshot;
}

// A chart's candle list: all closed, or the last one live.
inline core::market::CandleList ListOf(std::vector<core::market::FrozenCandle> candles, bool lastIsLive = true) {
    std::shared_ptr<const core::market::FrozenCandle> live;
    if (lastIsLive && !candles.empty()) {
        live = std::make_shared<const core::market::FrozenCandle>(candles.back());
        candles.pop_back();
    }
    const auto count = static_cast<std::int32_t>(candles.size());
    return core::market::CandleList(std::make_shared<const std::vector<core::market::FrozenCandle>>(std::move(candles)),
                                    count, std::move(live));
}

// A frame of columns 60 px apart from x = 0 (58 wide, bodies 10), rows 4 px from 6810.00 down, the
// price axis 78 px wide at the right, no heads-up display; tests adjust what they need.
inline core::rendering::FootprintLayout ColumnsLayout(int columns, double width, double height, double plotHeight,
                                                      double volumeHeight = 40) {
    core::rendering::FootprintLayout l;
    l.StartIndex = 0;
    l.EndIndex = columns;
    l.ColumnPitch = 60;
    l.ColumnWidth = 58;
    l.BodyWidth = 10;
    l.RowHeight = 4;
    l.Width = width;
    l.Height = height;
    l.AxisLeft = width - core::rendering::FootprintLayout::AxisWidth;
    l.VolumeHeight = volumeHeight;
    l.PlotHeight = plotHeight;
    l.HighestTicks = 27240;
    l.LowestTicks = 27240 - static_cast<std::int32_t>(plotHeight / l.RowHeight) + 1;
    l.TickSize = 0.25;
    l.LeftInset = 0;
    l.ShowHud = false;
    return l;
}

inline QImage RenderFrame(app::chart::FootprintRenderer& renderer, const core::chart::ChartSnapshot& snapshot,
                          const core::rendering::FootprintLayout& layout,
                          const std::optional<core::rendering::CrosshairInfo>& crosshair = std::nullopt,
                          const app::chart::FrameOverlays& overlays = {}) {
    QImage image(static_cast<int>(layout.Width), static_cast<int>(layout.Height), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    renderer.Render(painter, snapshot, layout, crosshair, overlays);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Whether two colours differ by at most `tolerance` in every channel.
inline bool Near(QRgb a, QRgb b, int tolerance = 2) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// `over` with alpha composited on an opaque `under`.
inline QRgb Blend(QRgb over, int alpha, QRgb under) {
    const auto mix = [alpha](int o, int u) { return (o * alpha + u * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)), mix(qBlue(over), qBlue(under)));
}

// Compares with the golden picture in the "golden" folder beside the test source; VC_UPDATE_GOLDENS=1 writes it instead. A
// mismatch leaves the actual picture in the temporary folder.
inline void ExpectMatchesGolden(const QImage& actual, const std::filesystem::path& testSource, const std::string& name) {
    const std::filesystem::path golden = GoldenPath(testSource, name);
    if (const char* update = std::getenv("VC_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        ASSERT_TRUE(actual.save(QString::fromStdString(golden.string()), "PNG"));
        return;
    }
    const QImage expected = QImage(QString::fromStdString(golden.string())).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull()) << "no golden " << golden;
    ASSERT_EQ(expected.size(), actual.size());
    int different = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (!Near(actual.pixel(x, y), expected.pixel(x, y), 1)) ++different;
    if (different > 0) {
        const auto out = std::filesystem::temp_directory_path() / ("actual-" + name);
        actual.save(QString::fromStdString(out.string()), "PNG");
        ADD_FAILURE() << different << " pixels differ from " << golden << "; actual picture in " << out;
    }
}

}  // namespace vc::test
