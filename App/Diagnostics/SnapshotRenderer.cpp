/*
 * Paints simulated charts off screen and writes them as a family of PNG files that share one base
 * name. RenderSimulatedToPng feeds seeded ticks to a chart engine and takes a snapshot, which the
 * view and trade pictures reuse with made-up overlays. The other pictures from that engine first
 * change its indicators or profile ranges and flush it for a new snapshot, so they must run one
 * after the other. RenderRanges works on an engine of its own. Every picture gets its geometry
 * from LayoutOf and is written by WritePicture, while a progress file in the temporary folder
 * records how far the run came.
 */
#include "App/Diagnostics/SnapshotRenderer.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QString>

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "App/Chart/FootprintRenderer.h"
#include "App/Diagnostics/SimulatedCrtStatistics.h"
#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/BracketLegs.h"
#include "Core/Brokers/BracketPlans.h"
#include "Core/Brokers/BreakEvenWatchFactory.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Brokers/TradingLines.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Common/Errors.h"
#include "Core/Gamma/GammaSnapshots.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/OscillatorPanels.h"
#include "Core/Indicators/Profiles/RangeProfile.h"
#include "Core/Indicators/Structure/RangesBreakoutsIndicator.h"
#include "Core/Macro/MacroEventLines.h"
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

// One row for each picture of RenderViews. The values are positional and must follow the field
// order of ViewVariant. The row with the empty suffix is special: it is written to the given path
// itself and is the only one that receives the backtest statistics.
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

// Puts the suffix between the name and the extension: "out/chart.png" with "-gamma" becomes
// "out/chart-gamma.png". An empty suffix returns the path untouched, whatever its extension; every
// other picture ends in ".png".
fs::path SnapshotRenderer::PictureFile(const fs::path& given, std::string_view suffix) {
    if (suffix.empty()) return given;
    fs::path file = given;
    file.replace_extension();
    file += std::string(suffix) + ".png";
    return file;
}

// The error-code overload does not throw when the system names no usable temporary folder; /tmp
// takes its place then.
fs::path SnapshotRenderer::ProgressFile() {
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    return (error ? fs::path("/tmp") : folder) / ProgressFileName;
}

// The file is opened and closed for each line, so the lines already written survive if the process
// dies later. It is never emptied here, so a new run adds to the lines of earlier ones. If the
// file cannot be opened the line is silently dropped.
void SnapshotRenderer::AppendProgress(std::string_view line) {
    std::ofstream out(ProgressFile(), std::ios::binary | std::ios::app);
    out << line << '\n';
}

// The end is a time in seconds since the Unix epoch. Without it the system clock is used, and the
// pictures then depend on the moment of the run. An exception from any step leaves the pictures
// written so far in place and skips the rest.
void SnapshotRenderer::RenderSimulatedToPng(const fs::path& file, int width, int height, std::optional<double> end) {
    const core::market::Instrument instrument = core::market::Instruments::Get(Symbol);
    const core::market::Timeframe& timeframe = core::market::Timeframes::M5;
    core::chart::ChartEngine engine(instrument, timeframe);
    core::chart::SimulatedTickSource source(instrument, Seed);
    // Dividing as a double keeps the milliseconds: 1709652600250 ms becomes 1709652600.25 s.
    const double now = end ? *end
                           : static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count()) /
                                 1000;
    // The ticks are shared and constant because the engine receives them here and the backtest
    // statistics read the same trades further down.
    const auto ticks = std::make_shared<const std::vector<core::market::Tick>>(
        source.InitialTicks(timeframe, Candles, now, TicksPerCandle));
    engine.PostTicks(ticks);
    engine.SetIndicators(BaseIndicators());
    // Blocks until the engine delivers the snapshot, which is requested after both the ticks and
    // the indicators were posted.
    const auto snapshot = engine.FlushAsync().get();

    // The statistics are worked out before the first view is painted, so a backtest that fails or
    // runs out of time ends the run without a single picture.
    RenderViews(*snapshot, file, width, height, SimulatedCrtStatistics::Of(snapshot, *ticks));
    RenderTrades(*snapshot, PictureFile(file, "-trades"), width, height);
    RenderEase(engine, PictureFile(file, "-facilidad"), width, height);
    RenderRangeProfile(engine, *snapshot, PictureFile(file, "-rango"), width, height);
    RenderStyled(engine, PictureFile(file, "-linea"), width, height, 1, {"psar"});
    RenderStyled(engine, PictureFile(file, "-heikin"), width, height, 2, {"atr_stop"});
    RenderClassicIndicators(engine, file, width, height);
    RenderRanges(PictureFile(file, "-rangos"), width, height);

    // This line and the next progress line enclose the shutdown: a file that ends with this one
    // tells that the pictures were done and that closing the engine did not return normally.
    AppendProgress("PNG escritos, cerrando motor");
    engine.Dispose();
    AppendProgress("motor cerrado");
}

// Turns a snapshot and a zoom into the geometry of one picture. The oscillator panels must be
// counted by the caller, since the layout has to leave room for them. When no layout can be
// computed for the size and the candles it throws, so callers can use the result unchecked.
FootprintLayout SnapshotRenderer::LayoutOf(const ChartSnapshot& snapshot, double zoom, bool autoFit, int width,
                                           int height, int oscillatorPanels) {
    ChartView view;
    view.Zoom = zoom;
    view.AutoFit = autoFit;
    // Starts empty on each call, so that no followed price carries over from one picture to the
    // next.
    std::optional<double> followed;
    const auto layout =
        ChartGeometry::Compute(snapshot.Candles, snapshot.Instrument.TickSize, width, height, view, followed,
                               oscillatorPanels);
    if (!layout)
        throw core::common::Error(fmt::format("No hay imagen que pintar de {}×{} con {} velas.", width, height,
                                              snapshot.Candles.Count()));
    return *layout;
}

// Paints one frame and saves it. The layout must have been computed for the same snapshot, and
// overlays that hold pixel positions for the same layout. A picture that cannot be saved throws,
// while faults found in its labels are only noted in the progress file.
void SnapshotRenderer::WritePicture(chart::FootprintRenderer& renderer, const ChartSnapshot& snapshot,
                                    const FootprintLayout& layout, const std::optional<CrosshairInfo>& crosshair,
                                    const fs::path& picture, const chart::FrameOverlays& overlays) {
    // The size comes from the layout, cut to whole pixels. QImage does not clear its memory, so
    // the renderer has to cover the whole area.
    QImage image(static_cast<int>(layout.Width), static_cast<int>(layout.Height), QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the image is saved; Qt wants painting on an
        // image finished before it is used elsewhere.
        QPainter painter(&image);
        // Painted twice onto the same image, so the second pass runs with whatever the renderer
        // kept from the first.
        renderer.Render(painter, snapshot, layout, crosshair, overlays);
        renderer.Render(painter, snapshot, layout, crosshair, overlays);
    }
    if (!image.save(QString::fromStdString(picture.string()), "PNG"))
        throw core::common::Error(fmt::format("No se pudo escribir la imagen \"{}\".", picture.string()));
    // The renderer's own check of its texts: a note for every pair drawn over each other and every
    // label cut by the plot's edge.
    const core::rendering::FrameLabels labels = renderer.LastLabels();
    // Read after both passes. Each fault becomes a line of its own with the picture's file name,
    // so it can be traced to its variant.
    for (const std::string& fault : labels.Faults())
        AppendProgress("textos solapados en " + picture.filename().string() + ": " + fault);
}

// Paints the same snapshot once per row of Variants, changing only zoom, crosshair, renderer
// switches and overlays. The engine is not involved, so the order of the rows affects nothing but
// the order of the progress lines.
void SnapshotRenderer::RenderViews(const ChartSnapshot& snapshot, const fs::path& file, int width, int height,
                                   const std::optional<core::rendering::CrtStatsHud>& crtStatistics) {
    for (const ViewVariant& variant : Variants()) {
        const FootprintLayout layout = LayoutOf(snapshot, variant.Zoom, variant.AutoFit, width, height);
        std::optional<CrosshairInfo> crosshair;
        if (variant.Crosshair != CrosshairKind::None) {
            // The crosshair stands at 60 % of the way to the price axis and 40 % of the plot
            // height: with the axis at 1000 and a plot 500 high, at (600, 200).
            crosshair = core::rendering::Crosshair::At(layout, 0.6 * layout.AxisLeft, 0.4 * layout.PlotHeight);
            // The lookup may yield no crosshair, so the flag is set only on one that exists.
            if (crosshair && variant.Crosshair == CrosshairKind::OrderMode) crosshair->OrderMode = true;
        }

        // A new renderer for each variant keeps the switches and any remembered state of one
        // picture out of the next.
        chart::FootprintRenderer renderer;
        renderer.SetFootprintMode(variant.FootprintMode);
        renderer.SetShowCandlePointOfControl(variant.CandlePointOfControl);
        chart::FrameOverlays overlays;
        if (variant.BarTimer) overlays.BarTimer = core::indicators::BarTimerSettings{};
        if (variant.Operations) overlays.Trading = SyntheticTrading(snapshot);
        if (variant.Operations) overlays.Drawings = SyntheticDrawings(snapshot);
        if (variant.Operations) {
            // The projection belongs to this variant's layout. The macro lines are laid out
            // through it, so they cannot be computed once and shared between zooms.
            const core::rendering::OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
            overlays.MacroLines = std::make_shared<const std::vector<core::macro::MacroLine>>(
                core::macro::MacroEventLines::Layout(SyntheticMacroEvents(snapshot), std::nullopt, projection,
                                                     layout.AxisLeft));
        }
        if (variant.Gamma) overlays.Gamma = SyntheticGamma(snapshot);
        if (variant.Suffix.empty()) overlays.CrtStatistics = crtStatistics;
        const fs::path picture = PictureFile(file, variant.Suffix);
        WritePicture(renderer, snapshot, layout, crosshair, picture, overlays);
        AppendProgress("escrito " + picture.string());
    }
    AppendProgress("fin del bucle");
}

// Places two invented events on the opening times of loaded candles, so that they fall inside the
// chart's time range. With 5 candles, place 6 gives index -2, which is raised to 0, the oldest
// candle. An empty chart gets no events.
std::vector<core::macro::MacroEvent> SnapshotRenderer::SyntheticMacroEvents(const ChartSnapshot& snapshot) {
    const int count = snapshot.Candles.Count();
    if (count == 0) return {};
    // Candle k is k places before the newest (0); the oldest stands in when there are fewer.
    const auto openTime = [&](int k) { return snapshot.Candles[std::max(0, count - 1 - k)].OpenTime(); };
    return {{"NFP", "USD", openTime(3), "High", "200K", "180K"}, {"PMI", "EUR", openTime(6), "Medium", "50.1", "49.8"}};
}

// Builds an option chain around the chart's price and sends it through the same snapshot builder
// as any other chain, so the overlay holds computed levels and not hand-placed lines.
core::rendering::GammaOverlay SnapshotRenderer::SyntheticGamma(const ChartSnapshot& snapshot) {
    namespace c = std::chrono;
    const int count = static_cast<int>(snapshot.Candles.size());
    // The last price wins, then the newest close; a chart with neither is centred as if the price
    // were 0.
    const double last = snapshot.LastPrice ? *snapshot.LastPrice : count > 0 ? snapshot.Candles[count - 1].Close() : 0;
    // This is the system clock, not the end time given to RenderSimulatedToPng, so the expiry
    // moves with the day of the run even when the candles are fixed.
    const auto now = c::floor<c::seconds>(c::system_clock::now());
    const core::gamma::GammaLevelsSettings settings;
    // Strikes around the index level that the last futures price stands for, so that the levels
    // land on the chart once the painting adds the basis back.
    const double basis = core::gamma::GammaSnapshots::ResolveBasis(settings, core::gamma::UnderlyingIndex::Sp500(), last, now).Points;
    // Rounds to the strike grid of 25 points: a last price of 5210 with a basis of 30 gives 5180,
    // or 207.2 steps, and so a centre of 5175.
    const double centre = 25 * std::nearbyint((last - basis) / 25);
    // Three days after the current UTC day, so the contracts have not expired at the time of the
    // build.
    const c::year_month_day expiry{c::floor<c::days>(now) + c::days{3}};
    core::gamma::OptionChain chain;
    chain.Spot = centre;
    chain.LoadedUtc = now;
    // 25 strikes, from 300 points below the centre to 300 above. The weight follows a bell curve:
    // 4000 at the centre, about 109 at either end.
    for (int i = -12; i <= 12; ++i) {
        const double strike = centre + 25.0 * i;
        const double weight = std::exp(-static_cast<double>(i * i) / 40) * 4000;
        // The two contracts of a strike lean opposite ways. Above the centre the one marked true
        // gets the factor 1.6 and the other 0.6, below it the reverse; at the centre both get 1.6,
        // which makes 6400 each.
        chain.Contracts.push_back({"SPX", expiry, true, strike, weight * (i < 0 ? 0.6 : 1.6), 0.18});
        chain.Contracts.push_back({"SPX", expiry, false, strike, weight * (i > 0 ? 0.6 : 1.6), 0.2});
    }
    auto built = std::make_shared<const core::gamma::GammaSnapshot>(core::gamma::GammaSnapshots::Build(
        core::gamma::UnderlyingIndex::Sp500(), chain, std::nullopt, settings, now, std::nullopt));
    return {std::move(built), settings, std::nullopt};
}

// Marks a stretch of recent candles as a profile range and paints the result. The given snapshot
// only supplies the times of the range; the engine must hold the same candles for these times to
// match.
void SnapshotRenderer::RenderRangeProfile(core::chart::ChartEngine& engine, const ChartSnapshot& snapshot,
                                          const fs::path& file, int width, int height) {
    const auto& candles = snapshot.Candles;
    const int count = static_cast<int>(candles.size());
    // The oldest candle read below has the index count - 7, which would be negative with fewer
    // than seven.
    if (count < 7)
        throw core::common::Error(fmt::format("No hay velas para el perfil de rango ({} velas).", count));
    const double seconds = snapshot.Timeframe.Seconds;
    // With 100 candles the range runs from index 93 to index 97, five candles, and leaves the
    // newest two outside. The candle length goes along because the times are opening times.
    engine.SetProfileRanges({core::indicators::RangeProfile::RangeBetween(false, candles[count - 1 - 6].OpenTime(),
                                                                          candles[count - 1 - 2].OpenTime(), seconds)});
    // The snapshot passed in was taken before the range was set, so a new one is needed to show
    // the profile.
    const auto ranged = engine.FlushAsync().get();
    chart::FootprintRenderer renderer;
    WritePicture(renderer, *ranged, LayoutOf(*ranged, 1.2, true, width, height), std::nullopt, file);
}

// Swaps the engine's indicators for a single one, paints, and puts the base set back, so that the
// next picture finds the engine's indicators as this one did.
void SnapshotRenderer::RenderEase(core::chart::ChartEngine& engine, const fs::path& file, int width, int height) {
    engine.SetIndicators(ScenarioIndicators({"ease"}));
    const auto snapshot = engine.FlushAsync().get();
    chart::FootprintRenderer renderer;
    WritePicture(renderer, *snapshot, LayoutOf(*snapshot, 1.2, true, width, height), std::nullopt, file);
    engine.SetIndicators(BaseIndicators());
}

// Paints the engine's candles in a given chart style with only the indicators named by the keys.
// The change of indicators must come before the flush, as the snapshot carries the overlays
// computed for them; the base set is put back at the end.
void SnapshotRenderer::RenderStyled(core::chart::ChartEngine& engine, const fs::path& file, int width, int height,
                                    int chartStyle, const std::vector<std::string_view>& keys) {
    engine.SetIndicators(ScenarioIndicators(keys));
    const auto snapshot = engine.FlushAsync().get();
    chart::FootprintRenderer renderer;
    renderer.SetChartStyle(chartStyle);
    // Counted from the computed overlays and not from the keys, so that the layout reserves as
    // many panels as the snapshot really has. A snapshot without overlays needs none.
    const int panels = snapshot->Overlays ? core::indicators::OscillatorPanels::Count(*snapshot->Overlays) : 0;
    WritePicture(renderer, *snapshot, LayoutOf(*snapshot, 0.6, true, width, height, panels), std::nullopt, file);
    engine.SetIndicators(BaseIndicators());
}

// Draws invented closed trades over the unchanged snapshot. The marks are positioned through a
// projection of this layout, so the same layout has to be handed to the painting.
void SnapshotRenderer::RenderTrades(const ChartSnapshot& snapshot, const fs::path& file, int width, int height) {
    const std::vector<core::brokers::ClosedTrade> trades = SyntheticTrades(snapshot);
    const FootprintLayout layout = LayoutOf(snapshot, 1.2, true, width, height);
    const core::rendering::OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    // One settings object serves both the layout of the marks and their painting, so the two
    // cannot disagree.
    const auto settings = std::make_shared<const core::indicators::TradesOnChartSettings>();
    chart::FrameOverlays overlays;
    overlays.Trades = core::rendering::TradesOverlay{
        std::make_shared<const std::vector<core::rendering::TradeMark>>(
            core::rendering::TradeMarks::Layout(trades, *settings, layout.AxisLeft, projection)),
        settings};
    chart::FootprintRenderer renderer;
    WritePicture(renderer, snapshot, layout, std::nullopt, file, overlays);
}

// Makes one buy marked as real and one sell marked as not real, with times and prices taken from
// candles of the chart so that the marks meet the bars.
std::vector<core::brokers::ClosedTrade> SnapshotRenderer::SyntheticTrades(const ChartSnapshot& snapshot) {
    const int count = snapshot.Candles.Count();
    // The earliest entry lies 29 candles before the newest, at index count - 30, so 30 candles are
    // the least that works.
    if (count < 30)
        throw core::common::Error(fmt::format("No hay velas para las operaciones cerradas ({} velas).", count));
    const auto candle = [&](int back) -> const core::market::IPriceBar& { return snapshot.Candles[count - 1 - back]; };
    const core::market::Instrument& instrument = snapshot.Instrument;
    // The shift moves the exit in the trade's favour, up for the buy and down for the sell. A buy
    // entered at a close of 5200 whose exit candle closes at 5203 leaves at 5209, a gain of 9
    // points. The result still depends on the candles: a fall of more than 6 points leaves a loss.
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

// Two separate RenderStyled calls, each of which sets and restores the indicators, so neither
// picture shows the keys of the other.
void SnapshotRenderer::RenderClassicIndicators(core::chart::ChartEngine& engine, const fs::path& file, int width,
                                               int height) {
    RenderStyled(engine, PictureFile(file, "-psar-atr"), width, height, 0, {"psar", "atr_stop", "adr"});
    RenderStyled(engine, PictureFile(file, "-osciladores"), width, height, 0, {"rsi", "stochastic", "macd"});
}

// Uses a private engine with its own seed, candle count and end time, so this picture depends
// neither on the end given to RenderSimulatedToPng nor on what the earlier pictures set on the
// shared engine.
void SnapshotRenderer::RenderRanges(const fs::path& file, int width, int height) {
    // This local name hides the seed that RenderSimulatedToPng uses; changing one leaves the other
    // as it is.
    constexpr int Seed = 42;
    constexpr int Count = 300;
    constexpr double End = 1'709'652'600;  // 2024-03-05 15:30 UTC
    const core::market::Instrument instrument = core::market::Instruments::Get(Symbol);
    const core::market::Timeframe& timeframe = core::market::Timeframes::M5;
    core::chart::ChartEngine engine(instrument, timeframe);
    core::chart::SimulatedTickSource source(instrument, Seed);
    engine.PostTicks(std::make_shared<const std::vector<core::market::Tick>>(
        source.InitialTicks(timeframe, Count, End, TicksPerCandle)));
    // Called with no keys for its empty but present selection list, which the push_back below
    // needs.
    core::chart::ChartIndicators indicators = ScenarioIndicators({});
    core::rangestrategy::RangeStrategySettings settings;
    settings.TradeRange = true;
    // Added by hand and not through the catalogue's default selection, because the settings carry
    // the flag changed above.
    indicators.Selections->push_back({std::string(core::indicators::RangesBreakoutsIndicator::IndicatorKey),
                                      core::indicators::IndicatorSettings(settings), std::nullopt});
    engine.SetIndicators(indicators);
    const auto snapshot = engine.FlushAsync().get();
    chart::FootprintRenderer renderer;
    renderer.SetChartStyle(0);
    WritePicture(renderer, *snapshot, LayoutOf(*snapshot, 0.12, true, width, height), std::nullopt, file);
    engine.Dispose();
}

// The indicator set the shared engine starts with and returns to after RenderEase and
// RenderStyled. ScenarioIndicators also builds on it, so a change here reaches all the pictures.
core::chart::ChartIndicators SnapshotRenderer::BaseIndicators() {
    core::chart::ChartIndicators base;
    base.CrtEnabled = true;
    base.CrtRiskReward = 1.5;
    base.CrtLookbackBars = 100;
    base.CrtTrendOnly = false;
    return base;
}

// Builds a set that shows only the named indicators: the candle-range study of the base set is
// switched off, and each key adds its catalogue default in the order given.
core::chart::ChartIndicators SnapshotRenderer::ScenarioIndicators(const std::vector<std::string_view>& keys) {
    core::chart::ChartIndicators indicators = BaseIndicators();
    indicators.CrtEnabled = false;
    // Creates the list even when there are no keys, so that the selection counts as given but
    // empty and not as absent.
    indicators.Selections.emplace();
    for (const std::string_view key : keys)
        indicators.Selections->push_back(core::indicators::IndicatorCatalog::DefaultSelection(key));
    return indicators;
}

namespace {

// Runs one operation of a trading session to its end, on a private I/O context.
template <class T>
T RunNow(boost::asio::awaitable<T> operation) {
    // Spawning only queues the operation; it advances inside run(), which returns once no work is
    // left. The future is then ready, and get() returns the value or rethrows the operation's
    // exception. As run() blocks, the operation must not wait for something the calling thread
    // would do afterwards.
    boost::asio::io_context io;
    auto result = boost::asio::co_spawn(io, std::move(operation), boost::asio::use_future);
    io.run();
    return result.get();
}

}  // namespace

// Makes one drawing of each of four kinds, anchored to opening times of loaded candles and to
// prices near the last one, so that they land in the visible part of the chart. An empty chart
// gets an empty overlay.
core::drawings::DrawingsOverlay SnapshotRenderer::SyntheticDrawings(const ChartSnapshot& snapshot) {
    using namespace core::drawings;
    const int count = snapshot.Candles.Count();
    if (count == 0) return {};
    const double last = snapshot.LastPrice ? *snapshot.LastPrice : snapshot.Candles[count - 1].Close();
    const double tick = snapshot.Instrument.TickSize;
    // Candle k is k places before the newest (0); the oldest stands in when there are fewer.
    const auto candle = [&](int k) -> const core::market::IPriceBar& { return snapshot.Candles[std::max(0, count - 1 - k)]; };
    // Gives every drawing the same line width and an alarm; only kind, points, colour, line style
    // and text differ.
    const auto make = [](DrawingKind kind, std::vector<DrawingPoint> points, const char* color, DrawingLineStyle style,
                         std::string text) {
        Drawing d;
        d.Kind = kind;
        d.Points = MakePoints(std::move(points));
        d.Style = {color, 1.5, style, "#ffffff"};
        d.Alarm = true;
        d.Text = std::move(text);
        return MakeDrawing(std::move(d));
    };
    // The offsets are in ticks, so they scale with the instrument. With a last price of 5000 and a
    // tick of 0.25 the horizontal line lies at 5020, the rectangle between 4975 and 4967.50 and
    // the retracement between 5030 and 4995.
    const DrawingList list = {
        make(DrawingKind::TrendLine, {{candle(7).OpenTime(), candle(7).Low()}, {candle(1).OpenTime(), candle(1).High()}},
             "#1f6feb", DrawingLineStyle::Solid, "tendencia"),
        make(DrawingKind::HorizontalLine, {{candle(7).OpenTime(), last + 80 * tick}}, "#f2cc60", DrawingLineStyle::Dashed,
             "resistencia"),
        make(DrawingKind::Rectangle,
             {{candle(5).OpenTime(), last - 100 * tick}, {candle(2).OpenTime(), last - 130 * tick}}, "#a371f7",
             DrawingLineStyle::Solid, ""),
        make(DrawingKind::FibRetracement,
             {{candle(4).OpenTime(), last + 120 * tick}, {candle(0).OpenTime(), last - 20 * tick}}, "#58a6ff",
             DrawingLineStyle::Solid, ""),
    };
    DrawingsOverlay overlay;
    overlay.Drawings = std::make_shared<const DrawingList>(list);
    return overlay;
}

// Plays a short trading story on a simulated session and turns its end state into chart lines, so
// that orders, position and plans agree with each other as they would after real fills. The steps
// depend on their order: a plan is attached before the market reaches its entry, and refresh runs
// after each change so that the plans follow the session.
core::rendering::TradingOverlay SnapshotRenderer::SyntheticTrading(const ChartSnapshot& snapshot) {
    using namespace core::brokers;
    const int count = snapshot.Candles.Count();
    const double last = snapshot.LastPrice ? *snapshot.LastPrice : count > 0 ? snapshot.Candles[count - 1].Close() : 0;
    // Prices below use the tick of the instrument that is traded, which may differ from the
    // charted one.
    const core::market::Instrument traded = snapshot.Instrument.TradeInstrument();
    const double tick = traded.TickSize;
    // A missing quote is replaced by the last price for the bid and one tick above it for the ask.
    const std::optional<double> bid = snapshot.Bid ? snapshot.Bid : std::optional<double>(last);
    const std::optional<double> ask = snapshot.Ask ? snapshot.Ask : std::optional<double>(last + tick);

    // A bracketed buy limit of 2 below the market, placed as the trading panel places it.
    SimulatedTradingSession session(traded);
    BracketPlans plans;
    std::optional<BreakEvenWatch> watch;
    // Brings the plans up to date with the session: they first adopt its orders, then report which
    // plans were filled, and for those the exit orders are placed and the break-even watch is
    // made. The time passed in is a plain step counter from 0 to 3, not a clock.
    const auto refresh = [&](double now) {
        const TradingSnapshotPtr latest = session.Latest();
        plans.Adopt(*latest->Orders, now);
        // The snapshot was read before the exits are placed, so those orders are seen by the plans
        // only at the next refresh.
        for (const BracketPlans::FilledPlan& filled : plans.Observe(*latest->Orders, latest->PositionQuantity, now)) {
            for (const ExitOrder& exit : BracketHelpers::ExitOrdersFor(*filled.Plan, latest->PositionQuantity))
                RunNow(session.PlaceAsync(exit.Side, exit.Kind, exit.Price, exit.Quantity,
                                          exit.Kind == OrderKind::Stop, filled.Plan->StrategyKey));
            watch = BreakEvenWatchFactory::WatchFromPlan(*filled.Plan);
        }
    };
    // With a last price of 5000 and a tick of 0.25 this limit rests at 4994.
    const Order entry = RunNow(session.PlaceAsync(Side::Buy, OrderKind::Limit, last - 24 * tick, 2));
    const std::shared_ptr<Bracket> plan = BracketHelpers::DefaultBracket(entry, tick, 10, 0, 2);
    // 26 ticks on the target side of an entry 24 ticks below the last price is 2 ticks above it:
    // 5000.50 in the example.
    plan->BreakEvenPrice = BracketHelpers::DefaultLegPrice(entry, BracketLegs::Target, tick, 26);
    plans.Attach(entry.OrderId, plan, 0);
    refresh(0);

    // The market trades down through the entry and back up: the entry fills, its stop goes out
    // (the plan has no target, so the position offers the TP chip) and the break-even watch is
    // armed just above the market.
    for (int step = 0; step <= 24; ++step) session.OnQuote(last - (step + 1) * tick, last - step * tick);
    // Must run while the market is at its low, where the upper quote has just reached the entry's
    // limit, so that the exits and the watch exist before the price climbs again.
    refresh(1);
    // Retraces the same quotes one tick at a time. The upper side ends at the last price, 2 ticks
    // short of the break-even price, so the market stops where the chart does and the watch is
    // still waiting.
    for (int step = 24; step >= 0; --step) session.OnQuote(last - (step + 1) * tick, last - step * tick);
    refresh(2);

    // A second entry further down, still working, with its planned legs.
    const Order add = RunNow(session.PlaceAsync(Side::Buy, OrderKind::Limit, last - 52 * tick, 1));
    // No quote follows this order, so it stays unfilled and its planned legs remain planned.
    plans.Attach(add.OrderId, BracketHelpers::DefaultBracket(add, tick, 12, 10, 0), 3);
    refresh(3);

    // Read again after the last refresh, because an older snapshot does not contain the second
    // entry.
    const TradingSnapshotPtr latest = session.Latest();
    const TradingLines::PriceOverrides none;
    return {std::make_shared<const std::vector<TradingLine>>(
        TradingLines::Build(latest->PositionQuantity, latest->AveragePrice, *latest->Orders, traded.PointValue, bid,
                            ask, &none, &plans.Plans(), watch, tick))};
}

}  // namespace vc::app::diagnostics
