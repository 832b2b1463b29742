#pragma once
// Pictures of a chart without a window, broker or recorded data: a simulated ES chart built by a
// chart engine, painted by the program's own renderer into images and written as PNG files, one
// per look (zooms, crosshair, order mode, candles, closed trades, ease bars, range profile, line and
// Heikin-Ashi styles, classic indicators and oscillator panels), with a progress file in the
// temporary folder.

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "App/Chart/FrameOverlays.h"
#include "Core/Brokers/ClosedTrade.h"
#include "Core/Chart/ChartIndicators.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Rendering/GammaOverlay.h"
#include "Core/Rendering/CrosshairInfo.h"
#include "Core/Rendering/CrtStatsHud.h"
#include "Core/Rendering/FootprintLayout.h"

namespace vc::core::chart {
class ChartEngine;
}

namespace vc::app::chart {
class FootprintRenderer;
}

namespace vc::app::diagnostics {

class SnapshotRenderer {
public:
    static constexpr std::string_view ProgressFileName = "qzv-render-debug.txt";
    static constexpr std::string_view Symbol = "ES";
    static constexpr int Seed = 3;
    static constexpr int Candles = 60;
    static constexpr int TicksPerCandle = 900;

    enum class CrosshairKind { None, At60x40, OrderMode };

    // One look of the chart: the view's zoom and auto-fit, the crosshair at 60 % × 40 % of the
    // plot, what is added to the frame and the renderer's flags.
    struct ViewVariant {
        std::string_view Suffix;
        double Zoom;
        bool AutoFit;
        CrosshairKind Crosshair;
        bool BarTimer;       // the default bar timer
        bool Gamma;          // synthetic gamma levels
        bool Operations;     // synthetic trading lines, drawings and macro events
        bool FootprintMode;
        bool CandlePointOfControl;
    };

    static const std::array<ViewVariant, 8>& Variants();

    // The file of a picture: the given path for the first one, else the path without its
    // extension followed by the suffix and ".png".
    static std::filesystem::path PictureFile(const std::filesystem::path& given, std::string_view suffix);

    static std::filesystem::path ProgressFile();
    // Appends a line (UTF-8, no byte-order mark); a progress file that cannot be written is skipped.
    static void AppendProgress(std::string_view line);

    // The simulated chart: 60 M5 candles of 900 trades each from the seeded tick source, ending
    // now, through a chart engine; its pictures, the base one with the candle-range statistics of a
    // run over those trades recorded in a temporary tick store; the engine closed at the end.
    // Raises an Error when a picture cannot be painted or written.
    // The trades end now unless `end` (epoch seconds) is given.
    static void RenderSimulatedToPng(const std::filesystem::path& file, int width, int height,
                                     std::optional<double> end = std::nullopt);

    // Paints the looks whose painters exist into their files (width × height px), each frame painted
    // twice by a new renderer, and notes each file and the end of the loop in the progress file;
    // the base look shows the candle-range statistics given. Raises an Error when the chart yields
    // no layout or a file cannot be written.
    static void RenderViews(const core::chart::ChartSnapshot& snapshot, const std::filesystem::path& file, int width,
                            int height,
                            const std::optional<core::rendering::CrtStatsHud>& crtStatistics = std::nullopt);

    // The chart with candle-range patterns off and the ease indicator at its defaults, at zoom 1.2;
    // the base indicators posted again after.
    static void RenderEase(core::chart::ChartEngine& engine, const std::filesystem::path& file, int width, int height);

    // One fixed range profile from candle 6 to candle 2 (counted back from the newest) posted to
    // the engine, which keeps it for the later pictures; the new snapshot painted at zoom 1.2.
    static void RenderRangeProfile(core::chart::ChartEngine& engine, const core::chart::ChartSnapshot& snapshot,
                                   const std::filesystem::path& file, int width, int height);

    // The chart with candle-range patterns on and no other indicator, posted before the first
    // picture and again after every picture that changes the indicators.
    static core::chart::ChartIndicators BaseIndicators();

    // Candle-range patterns off and the default selection of each key, in order.
    static core::chart::ChartIndicators ScenarioIndicators(const std::vector<std::string_view>& keys);

    // The trading lines of the operations look, from a simulated session driven through a short
    // scripted trade around the last price: a buy limit of 2 with a stop and a break-even fills on
    // the way down, its stop goes out and its break-even watch is armed; a second buy limit below
    // still works with its planned legs.
    static core::rendering::TradingOverlay SyntheticTrading(const core::chart::ChartSnapshot& snapshot);

    // The drawings of the operations look: a trend line, a dashed horizontal line, a rectangle and
    // a Fibonacci retracement around the last candles; nothing selected.
    static core::drawings::DrawingsOverlay SyntheticDrawings(const core::chart::ChartSnapshot& snapshot);

    // The macro events of the operations look: a high-impact "NFP" (USD) at candle 3 and a
    // medium-impact "PMI" (EUR) at candle 6, candles counted back from the newest.
    static std::vector<core::macro::MacroEvent> SyntheticMacroEvents(const core::chart::ChartSnapshot& snapshot);

    // 25 S&P strikes 25 points apart around the index level of the last price (calls heavier
    // above, puts below),
    // expiring in three days, built into a snapshot with the default gamma settings.
    static core::rendering::GammaOverlay SyntheticGamma(const core::chart::ChartSnapshot& snapshot);

    // The chart with candle-range patterns off and the default selection of each key, at zoom 0.6
    // in a chart style (0 candles, 1 line, 2 Heikin-Ashi); the base indicators posted again after.
    static void RenderStyled(core::chart::ChartEngine& engine, const std::filesystem::path& file, int width,
                             int height, int chartStyle, const std::vector<std::string_view>& keys);

    // The layout of a picture: the chart's view at that zoom, with its own followed price and room
    // for the oscillator panels. Raises an Error when the chart yields none.
    static core::rendering::FootprintLayout LayoutOf(const core::chart::ChartSnapshot& snapshot, double zoom,
                                                     bool autoFit, int width, int height, int oscillatorPanels = 0);

    // The base chart at zoom 1.2 with the two synthetic closed trades laid out on it at the default
    // trades-on-chart settings.
    static void RenderTrades(const core::chart::ChartSnapshot& snapshot, const std::filesystem::path& file, int width,
                             int height);

    // A real long from candle 29 to candle 7 (counted back from the newest), closed 6 points above
    // that candle's close, and a simulated short from candle 19 to candle 3, closed 6 points below;
    // one contract each, 50 per point. Raises an Error with fewer than 30 candles.
    static std::vector<core::brokers::ClosedTrade> SyntheticTrades(const core::chart::ChartSnapshot& snapshot);

    // The candle chart with the SAR, the ATR stop and the daily range ("-psar-atr"), then with the
    // RSI, stochastic and MACD panels ("-osciladores").
    static void RenderClassicIndicators(core::chart::ChartEngine& engine, const std::filesystem::path& file, int width,
                                        int height);

    // The ranges look: 300 M5 candles of ES from the seeded tick source (seed 42, ending at
    // 2024-03-05 15:30 UTC) in the candle style with "rangos_rupturas" at its defaults but trading
    // inside the ranges: validated ranges and one in formation, sloped patterns, and plans that
    // filled and reached their target or stop, or expired. Its own engine, closed at the end.
    static void RenderRanges(const std::filesystem::path& file, int width, int height);

    // Paints the frame twice with the renderer and writes it as a PNG file, noting in the progress
    // file every pair of texts the renderer placed over each other and every trading label cut by
    // the plot's edge ("textos solapados en …").
    // Raises an Error when the file cannot be written.
    static void WritePicture(chart::FootprintRenderer& renderer, const core::chart::ChartSnapshot& snapshot,
                             const core::rendering::FootprintLayout& layout,
                             const std::optional<core::rendering::CrosshairInfo>& crosshair,
                             const std::filesystem::path& picture, const chart::FrameOverlays& overlays = {});
};

}  // namespace vc::app::diagnostics
