#pragma once
// The on-screen footprint chart of one engine: keeps the user's view, repaints when the engine
// publishes (at most one request on its way to the UI thread, then the 250 ms batcher), prepares
// an immutable frame on the UI thread and has it painted on the render thread, and handles the
// wheel, pointer and keys that move the view.
//
// The engine's snapshot carries the indicator overlays; the control adds the candle-range
// settings and statistics and the bar timer, whose countdown it repaints every second.
//
// The user's drawings, the measure drag and the marked volume-profile ranges live here too
// (FootprintChartControlDrawings.cpp), with the context menu (FootprintChartControlMenu.cpp).
// Trading lines and orders from the chart are in FootprintChartControlTrading.cpp.
//
// Not here yet (later work builds them): the order items of the context menu.
//
// The macro-calendar events handed over with SetMacroEvents are drawn as labelled lines over the
// visible time span; pointing at a label shows the event's tooltip, which wins over a trade mark.
//
// Repaint requests (by reason), frame preparation, pointer handling and frames shown again from
// the last image are counted in RenderLoad.
//
// The journal's closed trades, handed over with SetClosedTrades, are drawn while the chart's set
// holds a visible "trades_on_chart" instance; pointing at a mark shows the trade's tooltip.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include "Core/Brokers/BracketPlans.h"
#include "Core/Brokers/BreakEvenWatch.h"
#include "Core/Brokers/ClosedTrade.h"
#include "Core/Brokers/TradingLines.h"
#include "Core/Brokers/TradingSnapshot.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Drawings/Drawing.h"
#include "Core/Drawings/DrawingsOverlay.h"
#include "Core/Indicators/Profiles/ProfileRange.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Indicators/Classic/TradesOnChartSettings.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Macro/MacroEvent.h"
#include "Core/Macro/MacroLine.h"
#include "Core/Rendering/ChartView.h"
#include "Core/Rendering/CrosshairInfo.h"
#include "Core/Rendering/CrtStatsHud.h"
#include "Core/Rendering/FootprintLayout.h"
#include "Core/Rendering/GammaOverlay.h"
#include "Core/Rendering/TradeMark.h"
#include "Core/Rendering/TradingLineHits.h"
#include "Core/Settings/ChartZoomState.h"

class QMenu;
class QTimer;

namespace vc::core::chart {
class ChartEngine;
}
namespace vc::core::rendering {
class OverlayProjection;
}
namespace vc::storage {
class TickStore;
}

namespace vc::app::chart {

class CrtBacktestRunner;
class DrawingStyleDialog;
class FootprintRenderer;
struct FootprintDrawOperation;

class FootprintChartControl final : public QWidget {
    Q_OBJECT
public:
    using Crosshair = std::optional<std::pair<double, double>>;  // time (epoch seconds), price

    explicit FootprintChartControl(QWidget* parent = nullptr);
    ~FootprintChartControl() override;

    // Binding.
    void Attach(std::shared_ptr<core::chart::ChartEngine> engine);
    const std::shared_ptr<core::chart::ChartEngine>& Engine() const noexcept { return engine_; }
    FootprintRenderer& Renderer() const noexcept { return *renderer_; }

    // Engine thread: the repaint path.
    void OnPublished();
    // UI thread.
    void RequestRepaint(int reason);
    void RepaintIfMissed();
    bool IsOnScreen() const;
    // Every second: makes a missed repaint good, and has the batcher repaint a chart on screen
    // that shows the bar timer, so its countdown advances.
    void RefreshBarTimer();

    // View.
    const core::rendering::ChartView& View() const noexcept { return view_; }
    core::settings::ChartZoomState CaptureZoom() const;
    void RestoreZoom(const core::settings::ChartZoomState& state);
    void ResetView();
    void ToggleAutoZoom();
    void DisableAutoZoom();
    int CandlesToFit(int available) const;
    void ZoomBothAxes(double factor, double x, double y);
    void ZoomVertically(double factor, double y, const core::rendering::FootprintLayout& layout);
    void SetSpaceHeld(bool held);
    bool SpaceHeld() const noexcept { return spaceHeld_; }
    void SetSyncedCrosshair(Crosshair value);
    void ApplySyncedCrosshair();
    void PublishCrosshair();

    // Settings.
    void SetInitialZoom(double zoom);
    void SetNumbersMinZoom(double zoom);
    // Why the footprint numbers are not painted although the zoom asks for them (the
    // preference, the candles-only look, or price rows lower than the numbers in the newest
    // frame); empty when they show or the zoom is below their threshold.
    QString NumbersNote() const;
    void SetShowHud(bool on);
    void SetShowVolumePanel(bool on);
    void SetShowBarStats(bool on);
    void SetShowContractNumbers(bool on);
    void SetAutoZoomCandles(int candles);
    void SetFixedFitCandles(int candles) { fixedFitCandles_ = candles; }
    // Whether the chart receives live data; without it the frame stops the bar timer's clock.
    void SetIsLive(std::function<bool()> isLive) { isLive_ = std::move(isLive); }
    const std::function<bool()>& IsLive() const noexcept { return isLive_; }
    // Settings of the chart's "crt" indicator; none without one. No repaint of their own.
    void SetCrt(std::optional<core::indicators::CrtSettings> settings) { crt_ = std::move(settings); }
    // The recorded ticks the candle-range statistics are simulated over; none: nothing to simulate.
    void SetTickStore(std::shared_ptr<storage::TickStore> store) { tickStore_ = std::move(store); }
    const std::shared_ptr<storage::TickStore>& TickStore() const noexcept { return tickStore_; }
    const std::shared_ptr<CrtBacktestRunner>& CrtRunner() const noexcept { return crtRunner_; }
    const std::optional<core::indicators::CrtSettings>& Crt() const noexcept { return crt_; }
    // Settings of the chart's visible "bar_timer" indicator; none hides the bar timer. No repaint
    // of their own.
    void SetBarTimer(std::optional<core::indicators::BarTimerSettings> settings) { barTimer_ = std::move(settings); }
    const std::optional<core::indicators::BarTimerSettings>& BarTimer() const noexcept { return barTimer_; }
    // The gamma levels to paint; a value equal to the current one is ignored, another one repaints.
    void SetGamma(std::optional<core::rendering::GammaOverlay> overlay);
    const std::optional<core::rendering::GammaOverlay>& Gamma() const noexcept { return gamma_; }
    // Settings of the chart's visible "trades_on_chart" indicator; none hides the trades.
    void SetTradesOnChart(std::optional<core::indicators::TradesOnChartSettings> settings);
    const std::optional<core::indicators::TradesOnChartSettings>& TradesOnChart() const noexcept {
        return tradesOnChart_;
    }
    // The journal's closed trades of the chart's instrument, replaced whole.
    void SetClosedTrades(std::vector<core::brokers::ClosedTrade> trades);
    const std::vector<core::brokers::ClosedTrade>& ClosedTrades() const noexcept { return closedTrades_; }
    // The trade marks of the frame prepared last (empty while the trades are hidden).
    const std::vector<core::rendering::TradeMark>& TradeMarksShown() const noexcept { return *tradeMarks_; }
    // The macro-calendar events already filtered by the chart window, replaced whole; no repaint of
    // their own. Empty by default.
    using MacroEventList = std::shared_ptr<const std::vector<core::macro::MacroEvent>>;
    void SetMacroEvents(MacroEventList events);
    const MacroEventList& MacroEvents() const noexcept { return macroEvents_; }
    // Off: the events are neither painted nor offered as tooltips. On by default; no repaint of its own.
    void SetShowMacroEvents(bool on) { showMacroEvents_ = on; }
    bool ShowMacroEvents() const noexcept { return showMacroEvents_; }
    // The macro-event lines of the frame prepared last (none while no event line shows).
    const std::shared_ptr<const std::vector<core::macro::MacroLine>>& MacroLinesShown() const noexcept {
        return macroLines_;
    }
    // The tooltip for the pointer at (x, y): the macro event whose label lies there, else the trade
    // mark there; hidden when there is neither.
    void UpdateMacroTooltip(double x, double y);
    // The tooltip shown now; empty without one.
    const std::string& Tooltip() const noexcept { return tooltip_; }
    void SetRenderTimes(std::function<void(double)> recorder) { renderTimes_ = std::move(recorder); }
    void SetKeyAction(std::function<std::optional<std::string>(const QKeyEvent&)> resolver) {
        keyAction_ = std::move(resolver);
    }

    // Trading: the panel's state, bracket plans and break-even watch, the lines built from them for
    // each frame, and the prices of dragged lines held until the broker or the plan confirms them
    // (5 s at most after the drop). Requests leave as signals.
    static constexpr int TradingRepaint = 1340;
    // `traded`: the instrument the state's session trades, whose tick size and point value price
    // the lines; the chart instrument's trade instrument when none.
    void SetTradingState(core::brokers::TradingSnapshotPtr state,
                         std::optional<core::market::Instrument> traded = std::nullopt);
    void SetBrackets(core::brokers::BracketPlans::PlanMap plans);
    void SetBreakEven(std::optional<core::brokers::BreakEvenWatch> watch);
    // Forgets every provisional price unless a line is being dragged.
    void ClearProvisionalPrices();
    // Forgets the provisional prices the state now shows, and those older than 5 s.
    void ClearConfirmedProvisionalPrices();
    const core::brokers::TradingLines::PriceOverrides& ProvisionalPrices() const noexcept { return provisional_; }
    std::vector<core::brokers::TradingLine> CurrentTradingLines() const;
    std::optional<core::brokers::TradingChip> TradingChipAt(double x, double y) const;
    std::optional<core::rendering::TradingLineHits::LineHit> TradingLineAt(double x, double y) const;
    // (price under the pointer in the frame shown, close of the newest candle in it); none
    // without a layout or candles.
    std::optional<std::pair<double, double>> OrderPriceAt(double x, double y) const;
    void RequestOrderWhileSpaceHeld(core::brokers::OrderKind kind, double x, double y);

    const std::optional<core::rendering::FootprintLayout>& LastLayout() const noexcept { return lastLayout_; }
    // The indicator legend laid over the chart: while it shows, the frame's texts keep out of its
    // place, and the chart repaints when it moves, grows or hides.
    void SetLegend(QWidget* legend);
    // The lower-timeframe inset laid over the chart: while it shows, its place goes with the frame
    // (the plot's labels keep out of it), and the chart repaints when it moves, grows or hides.
    void SetInset(QWidget* inset);
    // With the vertical fit automatic, the y the newest candle stays above (the inset's rows) for a
    // control this wide and tall whose oscillator panels take this height; none: anywhere.
    using NewestAboveSource = std::function<std::optional<double>(double width, double height, double oscillatorHeight)>;
    void SetNewestCandleAbove(NewestAboveSource source);
    // Where the trading labels end left of the inset (InsetPlacement::GivesWay); none: they do not.
    void SetTradingLabelsGiveWayTo(std::function<std::optional<core::rendering::ScreenRect>()> source);
    // The frame prepared for the current state; none without an engine or a snapshot.
    std::shared_ptr<const FootprintDrawOperation> PrepareFrame();
    // The candle-range statistics block of a frame: none without candle-range settings or with
    // their statistics off; without a tick store, that nothing can be simulated; otherwise the
    // runner is asked for a run over the snapshot and the block shows its latest result for this
    // chart, or that the run is under way. A finished run repaints the chart.
    std::optional<core::rendering::CrtStatsHud> CurrentCrtStats(
        const std::shared_ptr<const core::chart::ChartSnapshot>& snapshot);
    // The image shown now (the last frame the render thread finished).
    const QImage& Frame() const noexcept { return image_; }
    // How many frames the render thread has painted for this chart.
    std::int64_t FramesPainted() const noexcept { return framesPainted_; }
    // The snapshot of the frame shown now.
    const std::shared_ptr<const core::chart::ChartSnapshot>& PaintedSnapshot() const noexcept { return paintedSnapshot_; }
    // The layout of the frame shown now; none before the first or for a frame without one.
    const std::optional<core::rendering::FootprintLayout>& PaintedLayout() const noexcept { return paintedLayout_; }
    // Whether the frame shown was prepared at the chart's present size, not before a resize.
    bool PaintedAtItsSize() const { return paintedSize_ == QSizeF(size()); }
    std::int64_t RepaintsRequested() const noexcept { return repaintsRequested_; }
    bool MissedRepaint() const noexcept { return missed_.load(); }

    // --- Drawings, measuring and profile ranges ---------------------------------------------
    using DrawingList = core::drawings::DrawingList;
    using DrawingRef = core::drawings::DrawingRef;
    using ProfileRangeList = std::vector<core::indicators::ProfileRange>;
    const DrawingList& Drawings() const noexcept { return *drawings_; }
    const DrawingRef& SelectedDrawing() const noexcept { return selected_; }
    std::optional<core::drawings::DrawingKind> Tool() const noexcept { return tool_; }
    bool VolumeProfileTool() const noexcept { return volumeProfileTool_; }
    bool MeasureTool() const noexcept { return measureTool_; }
    bool Measuring() const noexcept { return measure_.has_value(); }
    const ProfileRangeList& ProfileRanges() const noexcept { return profileRanges_; }
    std::optional<double> PendingRangeAnchor() const noexcept { return pendingAnchor_; }
    const core::drawings::DrawingStyle& StyleForNewDrawings() const noexcept { return styleForNew_; }

    // Loaded lists: no change event.
    void SetDrawings(DrawingList drawings);
    void SetProfileRanges(ProfileRangeList ranges);
    void SetTool(std::optional<core::drawings::DrawingKind> tool);
    void SetVolumeProfileTool(bool on);
    void SetMeasureTool(bool on);
    void MarkAlarmsFired(const DrawingList& fired);

    std::optional<core::drawings::DrawingPoint> ChartPointAt(double x, double y) const;
    DrawingRef DrawingAt(double x, double y) const;
    void ChangeDrawings(DrawingList drawings);
    void AddDrawingPoint(double x, double y);
    void DragDrawingTo(double x, double y);
    void UndoLastDrawing();
    void DeleteSelectedDrawing();
    void ToggleLock(const DrawingRef& drawing);
    void ClearDrawings();
    // Opens the properties dialog over the chart's window (window-modal); edits show live,
    // closing without "Aceptar" restores the drawing. Returns the dialog (it deletes itself).
    DrawingStyleDialog* EditDrawing(const DrawingRef& drawing);

    std::optional<double> CandleOpenTimeAt(double x) const;
    void MarkProfileRangePoint(double x, double y);
    void CompleteProfileRangeFromSwing();
    std::optional<core::indicators::ProfileRange> RangeAt(double x, double y) const;
    std::optional<core::indicators::ProfileRange> RangeCloseAt(double x, double y) const;
    void ChangeProfileRanges(ProfileRangeList ranges);
    // After 1.5 s: tells the user when the engine has no profile for a range still marked.
    void WarnWhenRangeLacksProfile(const core::indicators::ProfileRange& range);

    std::optional<core::drawings::DrawingsOverlay> CurrentDrawingsOverlay() const;

    // The right-click menu at that point, built fresh (the caller owns it); ShowContextMenu opens it.
    QMenu* BuildContextMenu(double x, double y);
    void ShowContextMenu(double x, double y);
    void SetShowStrategiesItem(bool on) { showStrategiesItem_ = on; }

Q_SIGNALS:
    void DrawingsChanged(const vc::core::drawings::DrawingList& drawings);
    void ProfileRangesChanged(const std::vector<vc::core::indicators::ProfileRange>& ranges);
    void ToolChanged(std::optional<vc::core::drawings::DrawingKind> tool);
    void VolumeProfileToolChanged(bool on);
    void MeasureToolChanged(bool on);
    // A short message for the user.
    void Hint(const QString& text);
    void ReloadRequested();
    void RefreshRequested();
    void PreferencesRequested();
    void StrategiesRequested();
    void CrosshairMoved(Crosshair value);
    void MaximizeRequested();
    void AutoZoomChanged(bool on);
    // A new frame has been painted and is shown (time of the paint in milliseconds).
    void FramePainted(double milliseconds);
    // The price pane's and the oscillator panels' heights of a new frame's layout, when either
    // differs from the last frame's.
    void PanesChanged(double plotHeight, double oscillatorHeight);
    void PlanLegMoveRequested(int orderId, const QString& leg, double price);
    void PlanLegRemoveRequested(int orderId, const QString& leg);
    // Side and kind as the values of brokers::Side and brokers::OrderKind.
    void OrderRequested(int side, int kind, double price);
    void OrderCancelRequested(int orderId);
    void OrderMoveRequested(int orderId, double price);
    void ClosePositionRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ConnectCrtRunner();
    // The pointer has left the chart, however it went: no own crosshair, none for the others.
    void ForgetPointer();
    void ForgetPointerUnlessOver();
    void Press(QMouseEvent* event, int clickCount);
    void Submit(std::shared_ptr<const FootprintDrawOperation> op);
    double CurrentScale(const core::rendering::FootprintLayout& layout) const;
    int CandleCount() const;
    void SetView(const core::rendering::ChartView& view, int reason);
    bool OnPriceAxis(double x, double y) const;
    bool InPlot(double x) const;
    std::shared_ptr<const std::vector<core::macro::MacroLine>> CurrentMacroLines(
        const core::chart::ChartSnapshot& snapshot, const core::rendering::FootprintLayout& layout) const;
    std::vector<core::brokers::TradingLine> BuildTradingLines(
        const core::brokers::TradingLines::PriceOverrides* overrides) const;
    core::rendering::TradingLineHits::YOfPrice TradingY() const;
    bool PressTrading(QPointF at);
    void DragTradingLine(QPointF at);
    void DropTradingLine();
    std::optional<double> OriginalLegPrice(std::int32_t key) const;
    std::optional<double> EntryPriceOfLeg(std::int32_t key) const;
    bool IsPositionExitAwaitingOrder(std::int32_t key) const;
    std::shared_ptr<const core::chart::ChartSnapshot> LatestSnapshot() const;
    void UpdateToolCursor();
    // Drawing dispatch of a press in the plot; true when a drawing or handle took it.
    bool PressDrawing(double x, double y, int clickCount, bool copy);
    void StartMeasure(double x, double y, int reason);
    void EndDrawingDrag();
    void ReplaceDrawing(const DrawingRef& old, DrawingRef now);
    std::optional<core::drawings::Drawing> BuildDrawing(std::vector<core::drawings::DrawingPoint> points) const;

    std::shared_ptr<FootprintRenderer> renderer_;
    std::shared_ptr<core::chart::ChartEngine> engine_;
    boost::signals2::scoped_connection publishedConnection_;
    core::rendering::ChartView view_;
    std::optional<double> followedPrice_;
    std::optional<core::rendering::FootprintLayout> lastLayout_;
    // What of the newest candle the trading labels of the last layout give way to.
    std::vector<core::rendering::ScreenRect> labelsGiveWayTo_;
    std::optional<core::rendering::ScreenRect> labelsKeepBelow_;  // the legend
    QPointer<QWidget> legend_;
    QPointer<QWidget> inset_;
    NewestAboveSource newestAbove_;
    std::function<std::optional<core::rendering::ScreenRect>()> labelsGiveWayToInset_;
    std::pair<double, double> panes_{0, 0};  // plot and oscillator heights of the last layout
    QTimer* barTimerTick_;
    QTimer* syncTimer_;

    std::atomic<bool> onScreen_{false};
    std::atomic<bool> missed_{false};
    std::atomic<int> posted_{0};

    std::function<bool()> isLive_;
    std::optional<core::indicators::CrtSettings> crt_;
    std::shared_ptr<storage::TickStore> tickStore_;
    std::shared_ptr<CrtBacktestRunner> crtRunner_;
    boost::signals2::scoped_connection crtCompleted_;
    std::optional<core::indicators::BarTimerSettings> barTimer_;
    std::optional<core::rendering::GammaOverlay> gamma_;
    std::optional<core::indicators::TradesOnChartSettings> tradesOnChart_;
    std::vector<core::brokers::ClosedTrade> closedTrades_;
    std::shared_ptr<const std::vector<core::rendering::TradeMark>> tradeMarks_;
    MacroEventList macroEvents_;
    bool showMacroEvents_ = true;
    std::shared_ptr<const std::vector<core::macro::MacroLine>> macroLines_;
    std::string tooltip_;
    std::function<void(double)> renderTimes_;
    std::function<std::optional<std::string>(const QKeyEvent&)> keyAction_;
    int autoZoomCandles_ = 300;
    int fixedFitCandles_ = 0;

    // Trading.
    core::brokers::TradingSnapshotPtr tradingState_;
    std::optional<core::market::Instrument> tradedInstrument_;
    core::brokers::BracketPlans::PlanMap brackets_;
    std::optional<core::brokers::BreakEvenWatch> breakEven_;
    core::brokers::TradingLines::PriceOverrides provisional_;
    std::chrono::steady_clock::time_point lastDrop_{};
    std::optional<std::int32_t> draggedLine_;
    std::shared_ptr<const std::vector<core::brokers::TradingLine>> tradingLines_;

    // Frames.
    std::uint64_t id_;
    bool needsFrame_ = true;
    bool rendering_ = false;
    std::shared_ptr<const FootprintDrawOperation> pendingOp_;
    std::shared_ptr<const FootprintDrawOperation> lastSubmitted_;
    QImage image_;
    std::shared_ptr<const core::chart::ChartSnapshot> paintedSnapshot_;
    // The layout of the frame shown, where the pointer reads its price.
    std::optional<core::rendering::FootprintLayout> paintedLayout_;
    QSizeF paintedSize_;  // the size the frame shown was prepared at
    std::int64_t framesPainted_ = 0;
    std::int64_t repaintsRequested_ = 0;

    // Pointer.
    std::optional<QPointF> pointer_;
    bool spaceHeld_ = false;
    struct Drag {
        QPointF Start;
        core::rendering::ChartView StartView;
    };
    std::optional<Drag> pan_;
    std::optional<Drag> axisDrag_;
    Crosshair syncedApplied_;
    Crosshair syncedIncoming_;
    // While the context menu is open, the crosshair stays on the price its orders are offered at.
    std::optional<core::rendering::CrosshairInfo> menuCrosshair_;
    bool syncScheduled_ = false;
    std::optional<std::pair<std::chrono::steady_clock::time_point, QPointF>> lastDoubleClick_;

    // Drawings, measuring and profile ranges.
    std::shared_ptr<const DrawingList> drawings_;
    DrawingRef selected_;
    std::optional<core::drawings::DrawingKind> tool_;
    std::vector<core::drawings::DrawingPoint> placed_;
    std::optional<core::drawings::DrawingPoint> hover_;
    core::drawings::DrawingStyle styleForNew_;
    struct DrawingDrag {
        DrawingRef Drawing;  // the version being moved
        std::optional<int> Handle;
        bool Moved = false;
        bool Copy = false;
        std::optional<core::drawings::DrawingPoint> Last;
    };
    std::optional<DrawingDrag> drawingDrag_;
    bool measureTool_ = false;
    struct Measure {
        core::drawings::DrawingPoint Start;
        std::optional<core::drawings::DrawingPoint> End;
    };
    std::optional<Measure> measure_;
    bool volumeProfileTool_ = false;
    ProfileRangeList profileRanges_;
    std::optional<double> pendingAnchor_;
    std::chrono::steady_clock::time_point lastRangeTime_{};
    bool showStrategiesItem_ = false;
};

}  // namespace vc::app::chart
