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

namespace vc::app::diagnostics {

namespace fs = std::filesystem;
using core::rendering::ChartGeometry;
using core::rendering::ChartView;
using core::rendering::CrosshairInfo;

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

    AppendProgress("PNG escritos, cerrando motor");
    engine.Dispose();
    AppendProgress("motor cerrado");
}

void SnapshotRenderer::RenderViews(const core::engine::ChartSnapshot& snapshot, const fs::path& file, int width,
                                   int height) {
    const double tickSize = snapshot.Instrument.TickSize;
    for (const ViewVariant& variant : Variants()) {
        // Gamma levels, trading lines, drawings and macro events have no painter yet: those looks
        // are not written. The bar timer of the order-mode look has none either.
        if (variant.Gamma || variant.Operations) continue;

        ChartView view;
        view.Zoom = variant.Zoom;
        view.AutoFit = variant.AutoFit;
        std::optional<double> followed;
        const auto layout = ChartGeometry::Compute(snapshot.Candles, tickSize, width, height, view, followed);
        if (!layout)
            throw core::common::Error(fmt::format("No hay imagen que pintar de {}×{} con {} velas.", width, height,
                                                  snapshot.Candles.Count()));

        std::optional<CrosshairInfo> crosshair;
        if (variant.Crosshair != CrosshairKind::None) {
            crosshair = core::rendering::Crosshair::At(*layout, 0.6 * layout->AxisLeft, 0.4 * layout->PlotHeight);
            if (crosshair && variant.Crosshair == CrosshairKind::OrderMode) crosshair->OrderMode = true;
        }

        chart::FootprintRenderer renderer;
        renderer.SetFootprintMode(variant.FootprintMode);
        renderer.SetShowCandlePointOfControl(variant.CandlePointOfControl);
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&image);
            renderer.Render(painter, snapshot, *layout, crosshair);
            renderer.Render(painter, snapshot, *layout, crosshair);
        }
        const fs::path picture = PictureFile(file, variant.Suffix);
        if (!image.save(QString::fromStdString(picture.string()), "PNG"))
            throw core::common::Error(fmt::format("No se pudo escribir la imagen \"{}\".", picture.string()));
        AppendProgress("escrito " + picture.string());
    }
    AppendProgress("fin del bucle");
}

}  // namespace vc::app::diagnostics
