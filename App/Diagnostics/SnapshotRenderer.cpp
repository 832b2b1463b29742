#include "App/Diagnostics/SnapshotRenderer.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QString>

#include <fmt/format.h>

#include "App/Chart/FootprintRenderer.h"
#include "Core/Common/Errors.h"
#include "Core/Engine/ChartEngine.h"
#include "Core/Engine/Instruments.h"
#include "Core/Engine/SimulatedTickSource.h"
#include "Core/Engine/Timeframes.h"
#include "Core/Rendering/ChartGeometry.h"
#include "Core/Rendering/ChartView.h"
#include "Core/Rendering/Crosshair.h"
#include "Core/Indicators/RangeProfile.h"

namespace vc::app::diagnostics {

namespace fs = std::filesystem;
using core::rendering::ChartGeometry;
using core::rendering::ChartView;
using core::engine::ChartSnapshot;
using core::rendering::CrosshairInfo;
using core::rendering::FootprintLayout;

const std::array<SnapshotRenderer::ViewVariant, 8>& SnapshotRenderer::Variants() {
    static constexpr std::array<ViewVariant, 8> variants{{
        {"", 1.2, true, CrosshairKind::None, false, false, false, true, false},
        {"-numeros", 1.2, false, CrosshairKind::At60x40, false, false, false, true, false},
        {"-modo-orden", 1.2, false, CrosshairKind::OrderMode, true, false, false, true, false},
        {"-gamma", 1.2, true, CrosshairKind::At60x40, false, true, false, true, false},
        {"-velas", 0.2, true, CrosshairKind::At60x40, false, false, false, true, false},
        {"-rampa", 0.3, true, CrosshairKind::At60x40, false, false, false, true, false},
        {"-operativa", 1.2, true, CrosshairKind::At60x40, false, false, true, true, false},
        {"-velas-poc", 0.6, true, CrosshairKind::At60x40, false, false, false, false, true},
    }};
    return variants;
}

fs::path SnapshotRenderer::PictureFile(const fs::path& given, std::string_view suffix) {
    if (suffix.empty()) return given;
    fs::path file = given;
    file.replace_extension();
    file += std::string(suffix) + ".png";
    return file;
}

fs::path SnapshotRenderer::ProgressFile() {
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    return (error ? fs::path("/tmp") : folder) / ProgressFileName;
}

void SnapshotRenderer::AppendProgress(std::string_view line) {
    std::ofstream out(ProgressFile(), std::ios::binary | std::ios::app);
    out << line << '\n';
}

void SnapshotRenderer::RenderSimulatedToPng(const fs::path& file, int width, int height) {
    const core::engine::Instrument instrument = core::engine::Instruments::Get(Symbol);
    const core::engine::Timeframe& timeframe = core::engine::Timeframes::M5;
    core::engine::ChartEngine engine(instrument, timeframe);
    core::engine::SimulatedTickSource source(instrument, Seed);
    const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count()) /
                       1000;
    engine.PostTicks(std::make_shared<const std::vector<core::engine::Tick>>(
        source.InitialTicks(timeframe, Candles, now, TicksPerCandle)));
    const auto snapshot = engine.FlushAsync().get();

    RenderViews(*snapshot, file, width, height);
    // Trades, indicators and their panels have no painter yet: the scenarios that show them are
    // not written.
    RenderRangeProfile(engine, *snapshot, PictureFile(file, "-rango"), width, height);
    RenderStyled(engine, PictureFile(file, "-linea"), width, height, 1);
    RenderStyled(engine, PictureFile(file, "-heikin"), width, height, 2);

    AppendProgress("PNG escritos, cerrando motor");
    engine.Dispose();
    AppendProgress("motor cerrado");
}

FootprintLayout SnapshotRenderer::LayoutOf(const ChartSnapshot& snapshot, double zoom, bool autoFit, int width,
                                           int height) {
    ChartView view;
    view.Zoom = zoom;
    view.AutoFit = autoFit;
    std::optional<double> followed;
    const auto layout =
        ChartGeometry::Compute(snapshot.Candles, snapshot.Instrument.TickSize, width, height, view, followed);
    if (!layout)
        throw core::common::Error(fmt::format("No hay imagen que pintar de {}×{} con {} velas.", width, height,
                                              snapshot.Candles.Count()));
    return *layout;
}

void SnapshotRenderer::WritePicture(chart::FootprintRenderer& renderer, const ChartSnapshot& snapshot,
                                    const FootprintLayout& layout, const std::optional<CrosshairInfo>& crosshair,
                                    const fs::path& picture) {
    QImage image(static_cast<int>(layout.Width), static_cast<int>(layout.Height), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        renderer.Render(painter, snapshot, layout, crosshair);
        renderer.Render(painter, snapshot, layout, crosshair);
    }
    if (!image.save(QString::fromStdString(picture.string()), "PNG"))
        throw core::common::Error(fmt::format("No se pudo escribir la imagen \"{}\".", picture.string()));
}

void SnapshotRenderer::RenderViews(const ChartSnapshot& snapshot, const fs::path& file, int width, int height) {
    for (const ViewVariant& variant : Variants()) {
        // Gamma levels, trading lines, drawings and macro events have no painter yet: those looks
        // are not written. The bar timer of the order-mode look has none either.
        if (variant.Gamma || variant.Operations) continue;

        const FootprintLayout layout = LayoutOf(snapshot, variant.Zoom, variant.AutoFit, width, height);
        std::optional<CrosshairInfo> crosshair;
        if (variant.Crosshair != CrosshairKind::None) {
            crosshair = core::rendering::Crosshair::At(layout, 0.6 * layout.AxisLeft, 0.4 * layout.PlotHeight);
            if (crosshair && variant.Crosshair == CrosshairKind::OrderMode) crosshair->OrderMode = true;
        }

        chart::FootprintRenderer renderer;
        renderer.SetFootprintMode(variant.FootprintMode);
        renderer.SetShowCandlePointOfControl(variant.CandlePointOfControl);
        const fs::path picture = PictureFile(file, variant.Suffix);
        WritePicture(renderer, snapshot, layout, crosshair, picture);
        AppendProgress("escrito " + picture.string());
    }
    AppendProgress("fin del bucle");
}

void SnapshotRenderer::RenderRangeProfile(core::engine::ChartEngine& engine, const ChartSnapshot& snapshot,
                                          const fs::path& file, int width, int height) {
    const auto& candles = snapshot.Candles;
    const int count = static_cast<int>(candles.size());
    if (count < 7)
        throw core::common::Error(fmt::format("No hay velas para el perfil de rango ({} velas).", count));
    const double seconds = snapshot.Timeframe.Seconds;
    engine.SetProfileRanges({core::indicators::RangeProfile::RangeBetween(false, candles[count - 1 - 6].OpenTime(),
                                                                          candles[count - 1 - 2].OpenTime(), seconds)});
    const auto ranged = engine.FlushAsync().get();
    chart::FootprintRenderer renderer;
    WritePicture(renderer, *ranged, LayoutOf(*ranged, 1.2, true, width, height), std::nullopt, file);
}

void SnapshotRenderer::RenderStyled(core::engine::ChartEngine& engine, const fs::path& file, int width, int height,
                                    int chartStyle) {
    const auto snapshot = engine.FlushAsync().get();
    chart::FootprintRenderer renderer;
    renderer.SetChartStyle(chartStyle);
    WritePicture(renderer, *snapshot, LayoutOf(*snapshot, 0.6, true, width, height), std::nullopt, file);
}

}  // namespace vc::app::diagnostics
