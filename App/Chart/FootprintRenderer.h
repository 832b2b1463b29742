#pragma once
// Paints one chart frame with QPainter: background, price axis, candles or footprint columns,
// crosshair, volume panel, bar statistics and time labels, and the heads-up display. Closed
// columns are painted once into images and drawn from a cache; everything else is painted every
// frame. One renderer per chart; Render runs on one thread at a time.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPen>
#include <QRawFont>

#include "App/Chart/ChartFont.h"
#include "App/Chart/DrawingsLayer.h"
#include "App/Chart/LabelImageCache.h"
#include "Core/Gamma/GammaBasis.h"
#include "Core/Gamma/StrikeExposure.h"
#include "Core/Rendering/GammaOverlay.h"
#include "App/Chart/FrameOverlays.h"
#include "Core/Analysis/HudRow.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Indicators/Framework/IndicatorOverlay.h"
#include "Core/Indicators/Framework/OscillatorPanel.h"
#include "Core/Indicators/Framework/PanelBar.h"
#include "Core/Rendering/BarTimerBadge.h"
#include "Core/Rendering/CrosshairInfo.h"
#include "Core/Rendering/FootprintLayout.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Rendering/NewestCandleView.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Core/Rendering/RangeRect.h"
#include "Core/Rendering/ScreenPoint.h"
#include "Core/Rendering/ScreenRect.h"

class QPainter;

namespace vc::core::rendering {
class OverlayProjection;
}

namespace vc::app::chart {

class FootprintRenderer {
public:
    static constexpr int MaxCachedColumns = 400;
    // Cached columns are bitmaps: besides the count, their pixels are held to this many bytes.
    static constexpr std::size_t MaxCachedBytes = 64u << 20;
    static constexpr double MaxCachedColumnHeight = 4000;  // taller columns are painted directly
    static constexpr const char* FamilyName = "Segoe UI";

    // The bar statistics under a column: one line when wide, two lines, or two bare numbers in the
    // small font below 44 px.
    struct BarStatsText {
        std::string First;
        std::string Second;  // empty when everything fits on the first line
        bool Small = false;
        bool operator==(const BarStatsText&) const = default;
    };

    // Size of the cell-number font for a row height (px).
    static double FrameFontSize(double rowHeight) noexcept;
    // Whether the footprint numbers are painted: the layout asks for them and a price row is at
    // least as tall as their text (shorter rows show the cells' bars instead).
    bool NumbersFit(const core::rendering::FootprintLayout& layout);
    // What the newest frame did with the footprint numbers: not asked for (zoom, preference or
    // candles-only mode), painted, or given up because a price row is lower than their text.
    struct NumbersReport {
        enum class Outcome { NotAsked, Shown, RowsTooLow } Result = Outcome::NotAsked;
        double RowHeight = 0;  // px
        double Needed = 0;     // px the numbers' text takes
    };
    NumbersReport LastNumbers() const;
    // The texts of the newest frame with their rectangles: the header line, the heads-up display,
    // the legend's place, axis captions, candle labels, trading labels and the plot's labels that
    // found room. A text that would meet one placed before it is shortened, moved or left out.
    core::rendering::FrameLabels LastLabels() const;
    // The values of the newest frame's heads-up display, a row's segment each, with their
    // rectangles. A segment that would not fit whole in the box is left out with the rest of its row.
    struct HudText {
        std::string Text;
        core::rendering::ScreenRect Rect;
    };
    std::vector<HudText> LastHudTexts() const;
    // The label row each macro-event line of the newest frame took (0 the top one), -1 for a label
    // left out; in the order of the frame's lines.
    std::vector<int> LastMacroRows() const;
    // Rows between price labels: about 28 px apart.
    static int PriceLabelStep(double rowHeight) noexcept;
    // Candles between time labels: at least 56 px apart.
    static int TimeLabelStep(double columnPitch) noexcept;
    static BarStatsText BarStats(double delta, double volume, double columnPitch);
    // Texts side by side keep at least this far apart (px).
    static constexpr double MinLabelGap = 6;
    // Candles between bar statistics: every candle while its widest text fits its column (with the
    // gap), else every few, so that neighbours never run together.
    static int StatsStep(double widestText, double columnPitch) noexcept;
    // The text, or as much of its start as fits the width followed by "…"; empty when not even that.
    static std::string FitWidth(const ChartFont& font, std::string_view text, double width);

    FootprintRenderer();
    ~FootprintRenderer();
    FootprintRenderer(const FootprintRenderer&) = delete;
    FootprintRenderer& operator=(const FootprintRenderer&) = delete;

    // Settings the chart window writes from the UI thread; a frame reads each once.
    int ChartStyle() const noexcept { return chartStyle_.load(std::memory_order_relaxed); }
    void SetChartStyle(int style) noexcept { chartStyle_.store(style, std::memory_order_relaxed); }
    bool FootprintMode() const noexcept { return footprintMode_.load(std::memory_order_relaxed); }
    void SetFootprintMode(bool on) noexcept { footprintMode_.store(on, std::memory_order_relaxed); }
    bool ShowCandlePointOfControl() const noexcept { return showCandlePoc_.load(std::memory_order_relaxed); }
    void SetShowCandlePointOfControl(bool on) noexcept { showCandlePoc_.store(on, std::memory_order_relaxed); }

    // Paints the whole frame onto the canvas, which must be at least the layout's size.
    void Render(QPainter& canvas, const core::chart::ChartSnapshot& snapshot, const core::rendering::FootprintLayout& layout,
                const std::optional<core::rendering::CrosshairInfo>& crosshair, const FrameOverlays& overlays = {});

    // The clock of the bar timer, epoch seconds (the system clock unless replaced).
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }
    double Now() const { return clock_(); }

    // Forgets every cached column; safe while another thread renders.
    void ClearCache();
    int CachedColumns() const;
    bool HasCachedColumn(const core::market::FrozenCandle& candle) const;

    // What the indicators return for the price plot (Render paints the snapshot's overlays inside
    // the plot clip): per indicator its closed part, then its live part; within one, zones under
    // histograms under segments under markers. Nothing without candles.
    void DrawIndicatorOverlays(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                               const std::vector<core::indicators::IndicatorOverlay>& overlays,
                               const core::rendering::FootprintLayout& layout);

    // Indicator output under the price plot.
    //
    // The panel bars of the snapshot's indicator overlays (closed, then live, of each) around the
    // volume panel's middle line, drawn once when some overlay has bars; nothing without a volume
    // panel or candles.
    void DrawIndicatorPanelBars(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                const core::rendering::FootprintLayout& layout);
    // Render paints these once the indicators' panels are collected from the snapshot's overlays;
    // until then they are called with the list itself.
    //
    // The oscillator panels in the layout's panel slots, each on its own scale; panels beyond the
    // slots are not shown.
    void DrawOscillatorPanels(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                              const std::vector<core::indicators::OscillatorPanel>& panels,
                              const core::rendering::FootprintLayout& layout);

    // A colour text of settings; an empty or unparsable text is opaque magenta. Cached per text.
    QColor ColorOf(std::string_view text);

    // A font of `size` px whose typeface has the first code point of the text that the regular
    // typeface lacks (the regular typeface when no installed one has it). Cached per code point
    // and size.
    const ChartFont& FallbackFont(std::string_view text, double size);

    const ChartFont& Font11() const noexcept { return font11_; }

    // Gamma painting (inside the plot clip): strike profile, level lines with stacked labels, and
    // the information box with regime, flip detail and status line.
    void DrawGamma(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                   const std::optional<core::rendering::GammaOverlay>& overlay,
                   const core::rendering::FootprintLayout& layout);
    // Returns the bottom of the label drawn plus 1, or previousLabelBottom when off screen.
    double DrawGammaLevel(QPainter& canvas, const core::gamma::GammaLevelsSettings& settings, std::string_view label,
                          const QColor& colour, double indexLevel, double basisPoints, double previousLabelBottom,
                          const core::rendering::FootprintLayout& layout);
    // The information box: its lines, its place at the bottom left of the plot and its accent.
    struct GammaInfoLine {
        std::string Text;
        const ChartFont* Font;
        QRgb Colour;
    };
    struct GammaInfo {
        std::vector<GammaInfoLine> Lines;
        core::rendering::ScreenRect Box;
        QRgb Accent;
    };
    // Before anything is painted: the basis of the frame's gamma levels and its information box,
    // placed among the fixed texts (the candle-range statistics keep off it).
    void PlaceGamma(const core::chart::ChartSnapshot& snapshot, const std::optional<core::rendering::GammaOverlay>& overlay,
                    const core::rendering::FootprintLayout& layout);
    void DrawGammaInfoBox(QPainter& canvas, const GammaInfo& info);
    void DrawGammaStrikeProfile(QPainter& canvas, const core::gamma::GammaSnapshot& snapshot,
                                const core::gamma::GammaLevelsSettings& settings, double basisPoints,
                                const core::rendering::FootprintLayout& layout);
    void DrawGammaProfileBar(QPainter& canvas, bool rightSide, const ChartFont& font, bool showLabel, double axisX,
                             double y, double thickness, double length, double value);
    // The strikes of the n rows with the largest positive sideA and of the n with the largest
    // positive sideB.
    static std::set<double> LargestStrikesPerSide(const std::vector<core::gamma::StrikeExposure>& rows, int count,
                                                  double (*sideA)(const core::gamma::StrikeExposure&),
                                                  double (*sideB)(const core::gamma::StrikeExposure&));
    // "+2.3B", "-850.0M", "+12K", "+0".
    static std::string CompactDollars(double value);
    // Slots: 0 level labels (bold 11), 1 regime (bold 13), 2 detail and strikes (11), 3 status (10).
    const ChartFont& GammaFont(int slot, bool bold, double size);
    void DisposeGammaFonts();
    const QRawFont& RegularTypeface() const noexcept { return regular_; }

private:
    struct ColumnKey {
        const core::market::FrozenCandle* Candle;  // by identity
        // Keeps the candle alive while cached; only the closed array, not the snapshot's live candle.
        std::shared_ptr<const std::vector<core::market::FrozenCandle>> Owner;
        double ColumnWidth;
        double RowHeight;
        bool ShowNumbers;
        bool ShowFootprint;
        bool FootprintMode;
        bool ShowCandlePointOfControl;
        bool operator==(const ColumnKey& o) const noexcept;
        // Same array, sizes and switches: the same frame could paint both.
        bool SameShape(const ColumnKey& o) const noexcept;
    };
    struct ColumnKeyHash {
        std::size_t operator()(const ColumnKey& k) const noexcept;
    };
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    // The state of one frame.
    struct Frame {
        const core::chart::ChartSnapshot& Snapshot;
        const core::rendering::FootprintLayout& Layout;
        const ChartFont& Font;      // cell numbers, size by row height
        const ChartFont& BoldFont;  // stacked imbalances
        bool FootprintMode;
        bool ShowCandlePointOfControl;
        int PriceDecimals;
    };

    const ChartFont& FrameFont(double size, bool bold);

    void DrawPriceAxis(QPainter& canvas, const Frame& frame);
    void DrawCurrencyLabel(QPainter& canvas, const Frame& frame);
    void DrawClosedColumn(QPainter& canvas, const Frame& frame, const core::market::FrozenCandle& candle, double x);
    // The key of this candle's column in this frame.
    ColumnKey ColumnKeyOf(const Frame& frame, const core::market::FrozenCandle* candle);
    // Drops the cached columns this frame cannot use: those of another zoom, another display
    // switch or another candle array, which would otherwise stay until the count bound evicts them.
    void DropColumnsUnlike(const ColumnKey& shape);
    void DrawCandleColumn(QPainter& canvas, const Frame& frame, const core::market::FrozenCandle& candle,
                          std::int32_t topTicks, double x);
    void DrawCandlePointOfControl(QPainter& canvas, double x, double bodyWidth, double y);

    void DrawCrosshairLines(QPainter& canvas, const Frame& frame, const core::rendering::CrosshairInfo& crosshair);
    void DrawCrosshairLabel(QPainter& canvas, const Frame& frame, const core::rendering::CrosshairInfo& crosshair);
    // Before anything is painted, the texts the others give way to: the legend's place, the currency
    // caption, the newest candle with its volume bar and the last price, the trading labels (moved
    // left of those; a marker at the edge for a line just off the plot), the gamma information box,
    // the candle-range statistics (above the texts at the plot's foot or beside the legend, left out
    // where they would cover those or find no room), the header line (parts left out until
    // it fits) and the heads-up display (at the top right, else the top left, moved down past what
    // it would cover but never over the newest candle or the last price; left out when neither
    // corner has room).
    void PlaceFixedTexts(const Frame& frame, const std::optional<core::rendering::CrosshairInfo>& crosshair,
                         const FrameOverlays& overlays);
    // The header line: the crosshair's candle, else the newest one.
    void PlaceHeader(const Frame& frame, const std::optional<core::rendering::CrosshairInfo>& crosshair);
    // The newest candle's column and the last price's line from it to the price axis, the parts of
    // them inside the plot, and its volume bar; nothing while the newest candle is out of view.
    void PlaceNewestCandle(const Frame& frame);
    // A label inside the plot: false, and nothing placed, when it would meet a fixed text.
    bool PlacePlotText(const core::rendering::ScreenRect& rect, std::string_view text);
    void DrawHud(QPainter& canvas);
    struct HudBox {
        double Left = 0;  // of the rows' texts
        core::rendering::ScreenRect Box;
    };
    HudBox MeasureHud(const std::vector<core::analysis::HudRow>& rows, double top, double right) const;
    void DrawHudRows(QPainter& canvas, const std::vector<core::analysis::HudRow>& rows, double top, double right);
    // The font a value of the display is drawn in, and a segment's width in those fonts.
    const ChartFont& HudCellFont(const core::analysis::HudCell& cell);
    double HudSegmentWidth(const std::vector<core::analysis::HudCell>& segment);

    // Line and Heikin-Ashi styles, in place of the columns.
    void DrawStyledCandles(QPainter& canvas, int style, const core::market::CandleList& candles,
                           const core::rendering::FootprintLayout& layout);

    // Indicator overlays.
    void DrawOverlay(QPainter& canvas, const core::indicators::Overlay& overlay,
                     const core::rendering::OverlayProjection& projection);
    void DrawZone(QPainter& canvas, const core::indicators::Zone& zone, const core::rendering::OverlayProjection& projection);
    void DrawHistogram(QPainter& canvas, const core::indicators::Histogram& histogram,
                       const core::rendering::OverlayProjection& projection);
    void DrawSegment(QPainter& canvas, const core::indicators::Segment& segment,
                     const core::rendering::OverlayProjection& projection);
    void DrawMarker(QPainter& canvas, const core::indicators::Marker& marker,
                    const core::rendering::OverlayProjection& projection);
    void DrawArrow(QPainter& canvas, const QColor& colour, bool down, double x, double y, double size);

    // Macro-event lines and executed trades.
    void DrawMacroEvents(QPainter& canvas, const std::vector<core::macro::MacroLine>& lines,
                         const core::rendering::FootprintLayout& layout);
    void DrawTrades(QPainter& canvas, const core::rendering::TradesOverlay& trades);

    // Candle-range boxes and the backtest statistics.
    void DrawCrt(QPainter& canvas, const core::chart::ChartSnapshot& snapshot, const core::indicators::CrtSettings& settings,
                 const core::rendering::FootprintLayout& layout);
    void DrawOutcomeBadge(QPainter& canvas, bool win, int alpha, double cx, double cy);
    void DrawCrtStatistics(QPainter& canvas, const core::rendering::CrtStatsHud& statistics,
                           const core::rendering::ScreenRect& box);

    // Range profiles and the range being marked.
    void DrawRangeProfiles(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                           const core::rendering::FootprintLayout& layout);
    void DrawRangeProfile(QPainter& canvas, const core::indicators::RangeProfileResult& result, int decimals,
                          const core::rendering::RangeRect& box, const core::rendering::FootprintLayout& layout);
    void DrawRangeLevel(QPainter& canvas, std::int32_t ticks, const QColor& color, std::string_view label, int decimals,
                        double width, const core::rendering::RangeRect& box, const core::rendering::FootprintLayout& layout);
    void DrawRangeSinglePrint(QPainter& canvas, const core::indicators::MarkedSinglePrint& marked, double boxLeft,
                              double boxRight, const core::rendering::FootprintLayout& layout);
    void DrawRangeVwap(QPainter& canvas, const core::indicators::RangeProfileResult& result, int decimals,
                       const core::rendering::OverlayProjection& projection);
    void DrawRangeCloseButton(QPainter& canvas, const core::rendering::RangeRect& rect);
    void DrawPendingRange(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                          const std::optional<core::rendering::PendingRange>& pending,
                          const core::rendering::FootprintLayout& layout);
    // The hint of the range being marked, decided after the fixed texts (clear of them and of the
    // price axis, by the band) and painted over the plot with the heads-up display.
    void PlacePendingHint(const core::chart::ChartSnapshot& snapshot,
                          const std::optional<core::rendering::PendingRange>& pending,
                          const core::rendering::FootprintLayout& layout);
    void DrawPendingHint(QPainter& canvas);

    // The user's drawings, the one being created, handles, padlocks and the measure box.
    void DrawDrawings(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                      const std::optional<core::drawings::DrawingsOverlay>& overlay,
                      const core::rendering::FootprintLayout& layout);
    void DrawMeasure(QPainter& canvas, const core::drawings::MeasureView& measure,
                     const core::rendering::OverlayProjection& projection, const core::rendering::FootprintLayout& layout);
    // The saved drawings with their handles and padlocks.
    void DrawSavedDrawings(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                           const core::drawings::DrawingsOverlay& overlay, bool amountsHidden,
                           const core::rendering::OverlayProjection& projection);
    // Whether the drawings layer holds the saved drawings of this frame; fills its next inputs.
    bool DrawingsLayerHolds(const QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                            const core::drawings::DrawingsOverlay& overlay, bool amountsHidden,
                            const core::rendering::OverlayProjection& projection);
    void DrawOneDrawing(QPainter& canvas, const core::drawings::Drawing& drawing, bool isPreview, bool isSelected,
                        bool amountsHidden, int decimals, double axisLeft,
                        const core::rendering::OverlayProjection& projection, const core::chart::ChartSnapshot& snapshot);
    void DrawHandles(QPainter& canvas, const core::drawings::Drawing& drawing,
                     const core::rendering::OverlayProjection& projection);
    void DrawLockMark(QPainter& canvas, const core::drawings::Drawing& drawing,
                      const core::rendering::OverlayProjection& projection);
    void DrawPosition(QPainter& canvas, const core::drawings::Drawing& drawing,
                      std::span<const core::rendering::ScreenPoint> points, bool isPreview, bool amountsHidden,
                      int decimals, double lineWidth, const core::chart::ChartSnapshot& snapshot,
                      const core::rendering::OverlayProjection& projection);
    void DrawFibonacci(QPainter& canvas, const core::drawings::Drawing& drawing,
                       std::span<const core::rendering::ScreenPoint> points, bool isPreview, int decimals,
                       double axisLeft, double lineWidth, const core::rendering::OverlayProjection& projection);
    void DrawDrawingText(QPainter& canvas, const core::drawings::Drawing& drawing,
                         std::span<const core::rendering::ScreenPoint> points, double axisLeft);
    // A text of a drawing, noted among the frame's labels while the saved drawings are painted.
    void DrawDrawingLabel(QPainter& canvas, std::string_view text, double x, double baseline,
                          ChartFont::Align align = ChartFont::Align::Left);

    // Bid, ask and last-trade lines.
    void DrawQuoteLines(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                        const core::rendering::FootprintLayout& layout);
    void DrawQuoteLine(QPainter& canvas, bool hasValue, const QColor& color, double price,
                       const core::rendering::FootprintLayout& layout);
    void DrawLastPriceLine(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                           const core::rendering::FootprintLayout& layout);

    // Order, position and plan lines; the countdown of the forming candle.
    // Labels keep below the legend where their columns meet it, and left of the inset.
    void DrawTradingLines(QPainter& canvas, const core::rendering::TradingOverlay& overlay,
                          const std::optional<core::rendering::ScreenRect>& legend,
                          const std::optional<core::rendering::ScreenRect>& inset,
                          const core::rendering::FootprintLayout& layout);
    void DrawChip(QPainter& canvas, const core::brokers::TradingChip& chip, const core::rendering::ScreenRect& rect);
    void DrawCloseButton(QPainter& canvas, const core::rendering::ScreenRect& labelRect,
                         const core::rendering::ScreenRect& closeRect);
    // The marker of a line just above (up) or below the plot, at that edge.
    void DrawEdgeMarker(QPainter& canvas, const core::rendering::ScreenRect& box, bool up, const QColor& colour);
    // The countdown, decided with the fixed texts (after the lower-timeframe inset) and painted over
    // the volume panel. controlBottom: the bottom of the whole control.
    struct TimerPlan {
        core::rendering::BarTimerBadge Badge;
        std::string Text;
        bool Warning = false;
        double SecondsLeft = 0;
        double Length = 0;
    };
    void PlaceBarTimer(const core::chart::ChartSnapshot& snapshot, const core::indicators::BarTimerSettings& settings,
                       bool notLive, const core::rendering::FootprintLayout& layout, double now, double controlBottom);
    void DrawBarTimer(QPainter& canvas, const core::indicators::BarTimerSettings& settings, const TimerPlan& timer);
    // The countdown's font at a size, kept from frame to frame.
    const ChartFont& TimerFont(double size);

    void DrawVolumePanel(QPainter& canvas, const Frame& frame);
    void DrawPanelBars(QPainter& canvas, const std::vector<core::indicators::PanelBar>& bars, bool& middleLineDrawn,
                       double middleY, const core::rendering::OverlayProjection& projection);
    void DrawSummaries(QPainter& canvas, const Frame& frame);
    void DrawBarStats(QPainter& canvas, double delta, double volume, double pitch, double x, double y);

    // Pens of the palette colours, made once: a pen made per text would allocate.
    struct Pens {
        QPen Grid, Muted, Text, Up, Down, StackedSell, PointOfControl, PointOfControlWide, OrderMode, TagText;
    };

    // What PlaceFixedTexts decided for the frame being painted.
    struct TextPlan {
        std::string Header;
        core::rendering::ScreenRect HeaderBox;
        std::vector<core::analysis::HudRow> HudRows;
        std::optional<double> HudTop;
        double HudRight = 0;
        std::optional<core::rendering::ScreenRect> CrtStatistics;  // where the candle-range statistics are shown
        std::optional<core::gamma::GammaBasis> GammaBasis;           // of the gamma overlay
        std::optional<GammaInfo> Gamma;                              // its information box
        std::optional<TimerPlan> Timer;
        std::vector<std::string> HintLines;  // of the range being marked; none when not shown
        core::rendering::ScreenRect HintBox;
    };
    TextPlan plan_;
    core::rendering::ScreenRect plotArea_;  // of the frame being painted
    core::rendering::NewestCandleView newest_;  // of the frame being painted
    core::rendering::FrameLabels labels_;
    mutable std::mutex labelsLock_;
    core::rendering::FrameLabels lastLabels_;
    std::vector<int> macroRows_;
    std::vector<int> lastMacroRows_;
    std::vector<HudText> hudTexts_;
    std::vector<HudText> lastHudTexts_;

    std::atomic<int> chartStyle_{0};
    mutable std::mutex numbersLock_;
    NumbersReport lastNumbers_;
    std::atomic<bool> footprintMode_{true};
    std::atomic<bool> showCandlePoc_{false};

    mutable std::mutex cacheLock_;
    std::unordered_map<ColumnKey, QImage, ColumnKeyHash> columns_;
    std::deque<ColumnKey> columnOrder_;
    std::size_t cachedBytes_ = 0;
    std::optional<ColumnKey> cachedShape_;  // what every cached column was painted for

    Pens pens_;
    QRawFont regular_;
    QRawFont bold_;
    QRawFont timerTypeface_;  // bold "Consolas", else the regular typeface
    std::optional<ChartFont> timerFont_;
    std::function<double()> clock_;
    ChartFont font9_;
    ChartFont font11_;
    ChartFont font13_;
    ChartFont font16_;
    // The drawings' texts in font 11, as images while they stay in place.
    LabelImageCache drawingLabels_{font11_};
    DrawingsLayer drawingsLayer_;
    // The texts of the saved drawings as last painted (into the layer or directly), the parts
    // inside the plot.
    std::vector<std::pair<core::rendering::ScreenRect, std::string>> drawingTexts_;
    bool noteDrawingTexts_ = false;
    // Frame fonts of the last few row heights: (size, bold) → font.
    std::deque<std::pair<std::pair<double, bool>, std::unique_ptr<ChartFont>>> frameFonts_;
    std::map<std::pair<char32_t, double>, std::unique_ptr<ChartFont>> fallbackFonts_;
    std::array<std::unique_ptr<ChartFont>, 4> gammaFonts_;
    std::unordered_map<std::string, QColor, StringHash, std::equal_to<>> colors_;
};

}  // namespace vc::app::chart
