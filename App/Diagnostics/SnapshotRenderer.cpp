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
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Common/Errors.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/OscillatorPanels.h"
#include "Core/Indicators/Profiles/RangeProfile.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Rendering/ChartGeometry.h"
#include "Core/Rendering/ChartView.h"
#include "Core/Rendering/Crosshair.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Core/Rendering/TradeMarks.h"

namespace vc::app::diagnostics {

namespace fs = std::filesystem;
using core::rendering::ChartGeometry;
using core::rendering::ChartView;
using core::chart::ChartSnapshot;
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
    const core::market::Instrument instrument = core::market::Instruments::Get(Symbol);
    const core::market::Timeframe& timeframe = core::market::Timeframes::M5;
    core::chart::ChartEngine engine(instrument, timeframe);
    core::chart::SimulatedTickSource source(instrument, Seed);
    const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count()) /
                       1000;
    engine.PostTicks(std::make_shared<const std::vector<core::market::Tick>>(
        source.InitialTicks(timeframe, Candles, now, TicksPerCandle)));
    engine.SetIndicators(BaseIndicators());
    const auto snapshot = engine.FlushAsync().get();

    RenderViews(*snapshot, file, width, height);
    RenderTrades(*snapshot, PictureFile(file, "-trades"), width, height);
    RenderRangeProfile(engine, *snapshot, PictureFile(file, "-rango"), width, height);
    RenderStyled(engine, PictureFile(file, "-linea"), width, height, 1, {"psar"});
    RenderStyled(engine, PictureFile(file, "-heikin"), width, height, 2, {"atr_stop"});
    RenderClassicIndicators(engine, file, width, height);

    AppendProgress("PNG escritos, cerrando motor");
    engine.Dispose();
    AppendProgress("motor cerrado");
}

FootprintLayout SnapshotRenderer::LayoutOf(const ChartSnapshot& snapshot, double zoom, bool autoFit, int width,
                                           int height, int oscillatorPanels) {
    ChartView view;
    view.Zoom = zoom;
    view.AutoFit = autoFit;
    std::optional<double> followed;
    const auto layout =
        ChartGeometry::Compute(snapshot.Candles, snapshot.Instrument.TickSize, width, height, view, followed,
                               oscillatorPanels);
    if (!layout)
        throw core::common::Error(fmt::format("No hay imagen que pintar de {}×{} con {} velas.", width, height,
                                              snapshot.Candles.Count()));
    return *layout;
}

void SnapshotRenderer::WritePicture(chart::FootprintRenderer& renderer, const ChartSnapshot& snapshot,
                                    const FootprintLayout& layout, const std::optional<CrosshairInfo>& crosshair,
                                    const fs::path& picture, const chart::FrameOverlays& overlays) {
    QImage image(static_cast<int>(layout.Width), static_cast<int>(layout.Height), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        renderer.Render(painter, snapshot, layout, crosshair, overlays);
        renderer.Render(painter, snapshot, layout, crosshair, overlays);
    }
    if (!image.save(QString::fromStdString(picture.string()), "PNG"))
        throw core::common::Error(fmt::format("No se pudo escribir la imagen \"{}\".", picture.string()));
}

void SnapshotRenderer::RenderViews(const ChartSnapshot& snapshot, const fs::path& file, int width, int height) {
    for (const ViewVariant& variant : Variants()) {
        // Gamma levels have no painter yet: that look is not written. The operations look shows
        // its trading lines; its drawings and macro events come with their painting and layout.
        if (variant.Gamma) continue;

        const FootprintLayout layout = LayoutOf(snapshot, variant.Zoom, variant.AutoFit, width, height);
        std::optional<CrosshairInfo> crosshair;
        if (variant.Crosshair != CrosshairKind::None) {
            crosshair = core::rendering::Crosshair::At(layout, 0.6 * layout.AxisLeft, 0.4 * layout.PlotHeight);
            if (crosshair && variant.Crosshair == CrosshairKind::OrderMode) crosshair->OrderMode = true;
        }

        chart::FootprintRenderer renderer;
        renderer.SetFootprintMode(variant.FootprintMode);
        renderer.SetShowCandlePointOfControl(variant.CandlePointOfControl);
        chart::FrameOverlays overlays;
        if (variant.BarTimer) overlays.BarTimer = core::indicators::BarTimerSettings{};
        if (variant.Operations) overlays.Trading = SyntheticTrading(snapshot);
        const fs::path picture = PictureFile(file, variant.Suffix);
        WritePicture(renderer, snapshot, layout, crosshair, picture, overlays);
        AppendProgress("escrito " + picture.string());
    }
    AppendProgress("fin del bucle");
}

void SnapshotRenderer::RenderRangeProfile(core::chart::ChartEngine& engine, const ChartSnapshot& snapshot,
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

void SnapshotRenderer::RenderStyled(core::chart::ChartEngine& engine, const fs::path& file, int width, int height,
                                    int chartStyle, const std::vector<std::string_view>& keys) {
    core::chart::ChartIndicators indicators = BaseIndicators();
    indicators.CrtEnabled = false;
    indicators.Selections.emplace();
    for (const std::string_view key : keys)
        indicators.Selections->push_back(core::indicators::IndicatorCatalog::DefaultSelection(key));
    engine.SetIndicators(std::move(indicators));
    const auto snapshot = engine.FlushAsync().get();
    chart::FootprintRenderer renderer;
    renderer.SetChartStyle(chartStyle);
    const int panels = snapshot->Overlays ? core::indicators::OscillatorPanels::Count(*snapshot->Overlays) : 0;
    WritePicture(renderer, *snapshot, LayoutOf(*snapshot, 0.6, true, width, height, panels), std::nullopt, file);
    engine.SetIndicators(BaseIndicators());
}

void SnapshotRenderer::RenderTrades(const ChartSnapshot& snapshot, const fs::path& file, int width, int height) {
    const std::vector<core::brokers::ClosedTrade> trades = SyntheticTrades(snapshot);
    const FootprintLayout layout = LayoutOf(snapshot, 1.2, true, width, height);
    const core::rendering::OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    const auto settings = std::make_shared<const core::indicators::TradesOnChartSettings>();
    chart::FrameOverlays overlays;
    overlays.Trades = core::rendering::TradesOverlay{
        std::make_shared<const std::vector<core::rendering::TradeMark>>(
            core::rendering::TradeMarks::Layout(trades, *settings, layout.AxisLeft, projection)),
        settings};
    chart::FootprintRenderer renderer;
    WritePicture(renderer, snapshot, layout, std::nullopt, file, overlays);
}

std::vector<core::brokers::ClosedTrade> SnapshotRenderer::SyntheticTrades(const ChartSnapshot& snapshot) {
    const int count = snapshot.Candles.Count();
    if (count < 30)
        throw core::common::Error(fmt::format("No hay velas para las operaciones cerradas ({} velas).", count));
    const auto candle = [&](int back) -> const core::market::IPriceBar& { return snapshot.Candles[count - 1 - back]; };
    const core::market::Instrument& instrument = snapshot.Instrument;
    const auto trade = [&](bool buy, int entry, int exit, double exitShift, bool real) {
        core::brokers::ClosedTrade t;
        t.Symbol = t.TradedSymbol = instrument.Symbol;
        t.EntryTime = candle(entry).OpenTime();
        t.EntryPrice = candle(entry).Close();
        t.ExitTime = candle(exit).OpenTime();
        t.ExitPrice = candle(exit).Close() + exitShift;
        t.TickSize = instrument.TickSize;
        t.PointValue = 50;
        t.Quantity = 1;
        t.IsBuy = buy;
        t.IsReal = real;
        return t;
    };
    return {trade(true, 29, 7, 6, true), trade(false, 19, 3, -6, false)};
}

void SnapshotRenderer::RenderClassicIndicators(core::chart::ChartEngine& engine, const fs::path& file, int width,
                                               int height) {
    RenderStyled(engine, PictureFile(file, "-psar-atr"), width, height, 0, {"psar", "atr_stop", "adr"});
    RenderStyled(engine, PictureFile(file, "-osciladores"), width, height, 0, {"rsi", "stochastic", "macd"});
}

core::chart::ChartIndicators SnapshotRenderer::BaseIndicators() {
    core::chart::ChartIndicators base;
    base.CrtEnabled = true;
    base.CrtRiskReward = 1.5;
    base.CrtLookbackBars = 100;
    base.CrtTrendOnly = false;
    return base;
}

core::rendering::TradingOverlay SnapshotRenderer::SyntheticTrading(const ChartSnapshot& snapshot) {
    using core::brokers::TradingChip;
    using core::brokers::TradingLine;
    const int count = snapshot.Candles.Count();
    const double last = snapshot.LastPrice ? *snapshot.LastPrice : count > 0 ? snapshot.Candles[count - 1].Close() : 0;
    const double tick = snapshot.Instrument.TickSize;
    const auto chips = [](std::vector<TradingChip> list) {
        return std::make_shared<const std::vector<TradingChip>>(std::move(list));
    };
    std::vector<TradingLine> lines(4);
    lines[0].Price = last - 24 * tick;
    lines[0].Label = "LONG 2 @ 6806.00  +$1,200";
    lines[0].Color = "#3ddc6f";
    lines[0].Chips = chips({{"BE", -3, "#e3b341"}, {"TP", -2, "#3ddc6f"}, {"SL", -1, "#ff3b3b"}});
    lines[1].Price = last - 48 * tick;
    lines[1].Label = "BUY LMT 1";
    lines[1].Color = "#2ea67a";
    lines[1].Badge = "-$300";
    lines[1].Closable = true;
    lines[1].CancelOrderId = 101;
    lines[1].Chips = chips({{"TP", -2, "#3ddc6f"}, {"SL", -1, "#ff3b3b"}});
    lines[2].Price = last - 72 * tick;
    lines[2].Label = "STOP 2";
    lines[2].Color = "#ff3b3b";
    lines[2].Badge = "-$1,400";
    lines[2].Closable = true;
    lines[2].CancelOrderId = 102;
    lines[3].Price = last + 16 * tick;
    lines[3].Label = "TP";
    lines[3].Color = "#3ddc6f";
    lines[3].Dashed = true;
    lines[3].Badge = "+$2,000";
    lines[3].PlanOrderId = 103;
    lines[3].PlanLeg = "TP";
    return {std::make_shared<const std::vector<TradingLine>>(std::move(lines))};
}

}  // namespace vc::app::diagnostics
