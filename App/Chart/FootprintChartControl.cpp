/*
 * Shows a candle chart in a Qt widget and turns mouse, wheel and key input into changes of the
 * view, drawings, profile ranges and orders. Engine publications and setters only ask for a
 * repaint; paintEvent then has PrepareFrame gather the state into one draw operation, which Submit
 * hands to the render thread, and the finished image is kept and shown until the next one arrives.
 * PrepareFrame also leaves behind the layout that the input handlers use to turn pixels into
 * candles and prices, so before the first frame with a layout most gestures have nothing to work
 * on. Apart from the atomic flags used by OnPublished, the state has no lock and belongs to the
 * GUI thread.
 */
#include "App/Chart/FootprintChartControl.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include "App/Chart/ChartRepaintReasons.h"
#include "App/Chart/CrtBacktestRunner.h"
#include "App/Chart/FootprintDrawOperation.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/PencilCursor.h"
#include "App/Chart/RenderThread.h"
#include "App/Chart/RepaintBatcher.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Diagnostics/RenderLoad.h"
#include "Core/Indicators/Framework/OscillatorPanels.h"
#include "Core/Rendering/ChartGeometry.h"
#include "Core/Rendering/Crosshair.h"
#include "Core/Rendering/NewestCandleView.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Core/Macro/MacroEventLines.h"
#include "Core/Common/TimeZones.h"
#include "Core/Rendering/TradeMarks.h"
#include "Core/Rendering/TradingLineGeometry.h"
#include "Core/Rendering/ZoomDetail.h"

namespace vc::app::chart {

using core::rendering::ChartGeometry;
using core::rendering::ChartView;
using core::rendering::FootprintLayout;

namespace {

// Gives each control its own number, starting at 1, under which the render thread and the load
// counters tell charts apart.
std::atomic<std::uint64_t> nextId{1};
// At this width in pixels or below, PrepareFrame neither fits the zoom nor clamps the scroll, so a
// collapsed chart keeps the view it had.
constexpr double NarrowWidth = 78;
// Pixel height of a price row at zoom 1 and vertical scale 1. Row height, zoom and scale are tied
// by row = zoom * 15 * scale, so a 30 px row at zoom 2 means a scale of 1.
constexpr double RowBase = 15;

// Repaint reasons, one per call site.
enum Reason : int {
    AttachReason = 580,
    RestoreZoomReason = 102,
    MissedReason = 152,
    WheelZoom = 645,
    ToggleAutoZoomReason = 689,
    NumbersMinZoomReason = 853,
    ShowHudReason = 887,
    ShowVolumePanelReason = 898,
    ShowBarStatsReason = 909,
    ShowContractNumbersReason = 919,
    ResetViewReason = 928,
    SpaceReason = 955,
    SyncedCrosshair = 1251,
    PointerLeft = 1269,
    PriceAxisDrag = 1287,
    // Also passed for resizes and for changes of the legend, the inset and the label sources, so a
    // count under it is not pointer movement alone.
    Hover = 1320,
    Pan = 1336,
    AutoZoomCandlesReason = 870,
    CrtResultReady = 567,
    TradesOnChartReason = 214,
    ClosedTradesReason = 221,
    GammaReason = 2563,
};

}  // namespace

FootprintChartControl::FootprintChartControl(QWidget* parent)
    : QWidget(parent),
      renderer_(std::make_shared<FootprintRenderer>()),
      tradeMarks_(std::make_shared<const std::vector<core::rendering::TradeMark>>()),
      id_(nextId.fetch_add(1)),
      drawings_(std::make_shared<const DrawingList>()) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so paintEvent has to cover every pixel
    // of the widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    barTimerTick_ = new QTimer(this);
    barTimerTick_->setInterval(1000);
    connect(barTimerTick_, &QTimer::timeout, this, [this] { RefreshBarTimer(); });
    syncTimer_ = new QTimer(this);
    syncTimer_->setSingleShot(true);
    // Crosshair positions from other charts are gathered for 50 ms, which limits the repaints they
    // cause to about twenty a second.
    syncTimer_->setInterval(50);
    connect(syncTimer_, &QTimer::timeout, this, [this] { ApplySyncedCrosshair(); });
    ConnectCrtRunner();
}

void FootprintChartControl::ConnectCrtRunner() {
    crtRunner_ = CrtBacktestRunner::Create();
    // Raised on the runner's worker, which may outlive this control: the repaint is posted to the
    // application and dropped when the control is gone.
    crtCompleted_ = crtRunner_->Completed.connect([control = QPointer<FootprintChartControl>(this)] {
        // The instance is null once the application object is gone, and then there is no event
        // loop left to post to.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [control] {
                    // Tested here, on the GUI thread where the control is destroyed, so it cannot
                    // disappear between the test and the call.
                    if (control) control->RequestRepaint(CrtResultReady);
                },
                Qt::QueuedConnection);
    });
}

// The engine callback and the one given to Submit both hold a plain this, so each source has to be
// told to let go before the members are destroyed.
FootprintChartControl::~FootprintChartControl() {
    publishedConnection_.disconnect();
    crtCompleted_.disconnect();
    RepaintBatcher::Forget(this);
    RenderThread::Instance().Forget(id_);
}

// Replaces the engine; null detaches the chart. The old connection is cut first, so the previous
// engine can no longer ask this chart for repaints.
void FootprintChartControl::Attach(std::shared_ptr<core::chart::ChartEngine> engine) {
    publishedConnection_.disconnect();
    engine_ = std::move(engine);
    if (engine_) {
        publishedConnection_ = engine_->Published.connect([this](const auto&) { OnPublished(); });
        // A new engine has no ranges: only marked ones need posting (an empty post would only make
        // it publish again).
        if (!profileRanges_.empty()) engine_->SetProfileRanges(profileRanges_);
    }
    // What the renderer cached came from the previous engine's data.
    renderer_->ClearCache();
    RequestRepaint(AttachReason);
}

// May run on the publisher's thread, so it touches only atomics and posts the rest to the GUI
// thread. While the chart is off screen it just records that something was missed, and
// RepaintIfMissed catches up later.
void FootprintChartControl::OnPublished() {
    if (!onScreen_.load(std::memory_order_acquire)) {
        missed_.store(true, std::memory_order_release);
        return;
    }
    // At most one post waits in the event queue: of ten publications before the GUI thread gets to
    // it, the first posts and the other nine return here.
    if (posted_.exchange(1, std::memory_order_acq_rel) == 1) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the request, so a publication arriving from now on posts again
            // instead of being swallowed.
            posted_.store(0, std::memory_order_release);
            RepaintBatcher::Request(this);
        },
        Qt::QueuedConnection);
}

// Marks the frame as out of date as well as scheduling a paint. A bare update(), as used when an
// image arrives, only draws the existing image again.
void FootprintChartControl::RequestRepaint(int reason) {
    core::diagnostics::RenderLoad::CountRepaintRequest(reason, static_cast<std::int64_t>(id_));
    ++repaintsRequested_;
    needsFrame_ = true;
    update();
}

bool FootprintChartControl::IsOnScreen() const {
    if (!isVisible()) return false;
    const QWidget* top = window();
    return !(top && top->isMinimized());
}

// Publishes the on-screen state before looking at missed_, so publications that follow already
// take the direct path. The exchange makes one repaint answer any number of missed ones.
void FootprintChartControl::RepaintIfMissed() {
    const bool on = IsOnScreen();
    onScreen_.store(on, std::memory_order_release);
    if (on && missed_.exchange(false)) RequestRepaint(MissedReason);
}

// Runs every second even without a bar timer, because it also notices a chart that came back on
// screen without an event that this control handles.
void FootprintChartControl::RefreshBarTimer() {
    RepaintIfMissed();
    if (barTimer_ && IsOnScreen()) RepaintBatcher::Request(this);
}

// Asks for the backtest of this snapshot and returns what the runner holds now, without waiting.
// When a run completes, the callback set in ConnectCrtRunner repaints and this method reads the
// new result. Without a tick store or snapshot nothing is requested and the key stays empty.
std::optional<core::rendering::CrtStatsHud> FootprintChartControl::CurrentCrtStats(
    const std::shared_ptr<const core::chart::ChartSnapshot>& snapshot) {
    if (!crt_ || !crt_->ShowStats) return std::nullopt;
    std::string instrumentKey;
    if (tickStore_ && snapshot) {
        crtRunner_->Request(snapshot, *crt_, tickStore_);
        instrumentKey = core::rendering::CrtBacktestOutcome::KeyOf(snapshot->Instrument.Symbol, snapshot->Timeframe.Label);
    }
    return core::rendering::CrtStatsHud::For(crt_, tickStore_ != nullptr, crtRunner_->Result(), instrumentKey);
}

// Takes only the zoom, the vertical scale and the fit; the scroll and the vertical offset are left
// out, so a restored chart keeps its own position.
core::settings::ChartZoomState FootprintChartControl::CaptureZoom() const {
    return {view_.Zoom, view_.VerticalScale, view_.AutoFit};
}

void FootprintChartControl::SetView(const ChartView& view, int reason) {
    view_ = view;
    RequestRepaint(reason);
}

// Accepts any stored numbers: values out of range are clamped and NaN leaves the current value in
// place.
void FootprintChartControl::RestoreZoom(const core::settings::ChartZoomState& state) {
    ChartView v = view_;
    v.Zoom = std::clamp(state.Zoom, ChartGeometry::MinZoom, ChartGeometry::MaxZoom);
    // std::clamp hands NaN back unchanged, since every comparison with it is false, so it has to
    // be replaced separately.
    if (std::isnan(state.Zoom)) v.Zoom = view_.Zoom;
    v.VerticalScale = std::isnan(state.VerticalScale)
                          ? view_.VerticalScale
                          : std::clamp(state.VerticalScale, ChartGeometry::AutoFitMinScale, ChartGeometry::AutoFitMaxScale);
    v.AutoFit = state.AutoFit;
    SetView(v, RestoreZoomReason);
}

// Starts from a default view and copies over the zoom and the display switches. A field added to
// ChartView is therefore reset here unless it is copied too.
void FootprintChartControl::ResetView() {
    ChartView v;
    v.Zoom = view_.Zoom;
    v.ShowContractNumbers = view_.ShowContractNumbers;
    v.NumbersMinZoom = view_.NumbersMinZoom;
    v.ShowBarStats = view_.ShowBarStats;
    v.ShowVolumePanel = view_.ShowVolumePanel;
    v.ShowHud = view_.ShowHud;
    v.ScrollCandles = 0;
    v.VerticalOffsetTicks = 0;
    v.AutoFit = true;
    v.VerticalScale = 1.0;
    v.AutoZoom = false;
    // The followed price is an input of the layout, so leaving it would let the earlier position
    // influence the reset view.
    followedPrice_.reset();
    SetView(v, ResetViewReason);
}

// Switching on also turns on the vertical fit and returns to the newest candles; switching off
// leaves the view where it is. PrepareFrame works out the zoom itself on the next frame.
void FootprintChartControl::ToggleAutoZoom() {
    ChartView v = view_;
    if (v.AutoZoom) {
        v.AutoZoom = false;
    } else {
        v.AutoZoom = true;
        v.AutoFit = true;
        v.ScrollCandles = 0;
        v.VerticalOffsetTicks = 0;
    }
    // Stored before the signal, so a slot that reads the view already sees the new state.
    view_ = v;
    Q_EMIT AutoZoomChanged(v.AutoZoom);
    RequestRepaint(ToggleAutoZoomReason);
}

// Called by each gesture that moves or scales the view, since PrepareFrame would otherwise
// overwrite the zoom and scroll on the next frame. It requests no repaint itself.
void FootprintChartControl::DisableAutoZoom() {
    if (!view_.AutoZoom) return;
    view_.AutoZoom = false;
    Q_EMIT AutoZoomChanged(false);
}

// A fixed count wins, even above the number of candles there are. Next comes the chosen count,
// capped: 200 wanted with 120 available gives 120. With neither set, all the candles are fitted.
int FootprintChartControl::CandlesToFit(int available) const {
    if (fixedFitCandles_ > 0) return fixedFitCandles_;
    if (autoZoomCandles_ > 0) return std::min(autoZoomCandles_, available);
    return available;
}

// Neither clamps nor repaints, unlike RestoreZoom; the value is picked up by the next frame.
void FootprintChartControl::SetInitialZoom(double zoom) { view_.Zoom = zoom; }
void FootprintChartControl::SetNumbersMinZoom(double zoom) {
    view_.NumbersMinZoom = zoom;
    RequestRepaint(NumbersMinZoomReason);
}
// Explains to the user why the contract numbers are missing, testing the causes from the broadest
// to the narrowest. An empty string means there is nothing to explain, or that the zoom alone is
// too low.
QString FootprintChartControl::NumbersNote() const {
    if (!view_.ShowContractNumbers)
        return QStringLiteral("Las cifras están apagadas en Preferencias (Mostrar los contratos al acercar el zoom).");
    if (!renderer_->FootprintMode() || renderer_->ChartStyle() != 0)
        return QStringLiteral("El gráfico está en velas, sin footprint: no hay cifras que mostrar.");
    if (!core::rendering::ZoomDetail::ShowsNumbers(view_.Zoom, view_.NumbersMinZoom)) return {};
    // Describes the renderer's last painting, so it can trail a view change that has not been
    // painted yet.
    const FootprintRenderer::NumbersReport numbers = renderer_->LastNumbers();
    if (numbers.Result != FootprintRenderer::NumbersReport::Outcome::RowsTooLow) return {};
    return QStringLiteral("Ahora se ven barras: cada fila de precio mide %1 px y las cifras necesitan %2 px. "
                          "Estira el eje de precios (rueda o arrastre sobre él) para verlas.")
        .arg(numbers.RowHeight, 0, 'f', 1)
        .arg(std::ceil(numbers.Needed), 0, 'f', 0);
}

void FootprintChartControl::SetShowHud(bool on) {
    view_.ShowHud = on;
    RequestRepaint(ShowHudReason);
}
void FootprintChartControl::SetShowVolumePanel(bool on) {
    view_.ShowVolumePanel = on;
    RequestRepaint(ShowVolumePanelReason);
}
void FootprintChartControl::SetShowBarStats(bool on) {
    view_.ShowBarStats = on;
    RequestRepaint(ShowBarStatsReason);
}
void FootprintChartControl::SetShowContractNumbers(bool on) {
    view_.ShowContractNumbers = on;
    RequestRepaint(ShowContractNumbersReason);
}
void FootprintChartControl::SetAutoZoomCandles(int candles) {
    autoZoomCandles_ = candles;
    RequestRepaint(AutoZoomCandlesReason);
}

void FootprintChartControl::SetTradesOnChart(std::optional<core::indicators::TradesOnChartSettings> settings) {
    tradesOnChart_ = std::move(settings);
    RequestRepaint(TradesOnChartReason);
}

void FootprintChartControl::SetGamma(std::optional<core::rendering::GammaOverlay> overlay) {
    // An overlay equal to the current one costs no frame.
    if (overlay == gamma_) return;
    gamma_ = std::move(overlay);
    RequestRepaint(GammaReason);
}

// Requests no repaint; the events show with the next frame that something else asks for.
void FootprintChartControl::SetMacroEvents(MacroEventList events) { macroEvents_ = std::move(events); }

// Requires macroEvents_ to be set, which both callers check first. It compares with the list of
// the last frame but does not replace it; PrepareFrame does that.
std::shared_ptr<const std::vector<core::macro::MacroLine>> FootprintChartControl::CurrentMacroLines(
    const core::chart::ChartSnapshot& snapshot, const FootprintLayout& layout) const {
    const core::rendering::OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    auto lines = core::macro::MacroEventLines::Layout(*macroEvents_, std::nullopt, projection, layout.AxisLeft);
    // The same list object while the lines stay the same, so that an unchanged frame equals the last.
    if (macroLines_ && *macroLines_ == lines) return macroLines_;
    return std::make_shared<const std::vector<core::macro::MacroLine>>(std::move(lines));
}

void FootprintChartControl::SetClosedTrades(std::vector<core::brokers::ClosedTrade> trades) {
    closedTrades_ = std::move(trades);
    RequestRepaint(ClosedTradesReason);
}

int FootprintChartControl::CandleCount() const {
    if (!engine_) return 0;
    const auto snapshot = engine_->Latest();
    return snapshot ? snapshot->Candles.Count() : 0;
}

// Builds the description of one frame from the current state, or null when there is no engine or
// no published data yet. It is more than a getter: it fits and clamps view_, renews lastLayout_
// and the label areas, and may emit PanesChanged.
std::shared_ptr<const FootprintDrawOperation> FootprintChartControl::PrepareFrame() {
    if (!engine_) return nullptr;
    const auto snapshot = engine_->Latest();
    // Revision 0 marks a snapshot that is not drawn.
    if (!snapshot || snapshot->Revision == 0) return nullptr;
    const double width = this->width();
    const double height = this->height();
    const int count = snapshot->Candles.Count();
    if ((view_.AutoZoom || fixedFitCandles_ > 0) && width > NarrowWidth) {
        view_.Zoom = ChartGeometry::ZoomToFit(CandlesToFit(count), width);
        view_.ScrollCandles = 0;
    }
    // Has to follow the fit, because the permitted scroll range depends on the zoom. It also
    // brings the scroll back into range when the candle count or the width has changed.
    if (width > NarrowWidth) view_.ScrollCandles = ChartGeometry::ClampScroll(view_.ScrollCandles, count, width, view_.Zoom);

    auto op = std::make_shared<FootprintDrawOperation>();
    // The operation shares ownership of the snapshot, so the render thread keeps reading this one
    // even after the engine publishes a newer one.
    op->Snapshot = snapshot;
    op->Renderer = renderer_;
    op->RenderTimes = renderTimes_;
    op->Origin = static_cast<std::uintptr_t>(id_);
    op->Bounds = QRectF(0, 0, width, height);
    const int panels = snapshot->Overlays ? core::indicators::OscillatorPanels::Count(*snapshot->Overlays) : 0;
    const std::optional<double> newestAbove =
        newestAbove_ ? newestAbove_(width, height, ChartGeometry::OscillatorHeight(height, panels)) : std::nullopt;
    lastLayout_ = ChartGeometry::Compute(snapshot->Candles, snapshot->Instrument.TickSize, width, height, view_,
                                         followedPrice_, panels, newestAbove);
    // Emptied before the early return, so a frame without a layout does not leave the areas of the
    // previous frame behind.
    labelsGiveWayTo_.clear();
    if (!lastLayout_) return op;  // no layout: the background only
    op->Layout = *lastLayout_;
    const std::vector<core::rendering::ScreenRect> inSight =
        core::rendering::NewestCandleView::Of(snapshot->Candles, snapshot->LastPrice, *lastLayout_).InPlot();
    // The signal goes out only when a pane height changes, not on each frame.
    if (const std::pair panes{lastLayout_->PlotHeight, lastLayout_->OscillatorHeight}; panes != panes_) {
        panes_ = panes;
        Q_EMIT PanesChanged(panes.first, panes.second);
    }
    const auto placeOf = [this](const QPointer<QWidget>& over) -> std::optional<core::rendering::ScreenRect> {
        if (!over || !over->isVisible()) return std::nullopt;
        // Both positions are taken relative to the window, so the widget need not be a child of
        // the chart, only in the same window. A legend at (300, 80) in a window with the chart at
        // (200, 50) lies at (100, 30) here.
        const QRect place(over->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)), over->size());
        return core::rendering::ScreenRect{static_cast<double>(place.x()), static_cast<double>(place.y()),
                                           static_cast<double>(place.width()), static_cast<double>(place.height())};
    };
    op->Legend = placeOf(legend_);
    labelsKeepBelow_ = op->Legend;
    op->Inset = placeOf(inset_);
    if (labelsGiveWayToInset_) op->LabelsGiveWayTo = labelsGiveWayToInset_();
    labelsGiveWayTo_ = core::rendering::TradingLineGeometry::GiveWayTo(inSight, op->LabelsGiveWayTo, lastLayout_->AxisLeft);
    // The crosshair has three sources in order of priority: the point where a menu was opened, the
    // pointer unless panning, and the position synced from another chart. The synced one needs the
    // pointer to be away, so a pan shows no crosshair at all.
    if (menuCrosshair_) {
        op->Crosshair = core::rendering::Crosshair::At(*lastLayout_, menuCrosshair_->X, menuCrosshair_->Y);
        // The menu's crosshair stays on its price, not on its pixel: when the layout moves, the y
        // is worked out again from the price, and the crosshair is dropped once that price leaves
        // the plot.
        const double y = lastLayout_->TicksToTop(menuCrosshair_->PriceTicks);
        if (op->Crosshair && y >= 0 && y < lastLayout_->PlotHeight) {
            op->Crosshair->PriceTicks = menuCrosshair_->PriceTicks;
            op->Crosshair->Price = menuCrosshair_->Price;
            op->Crosshair->Y = y;
        } else {
            op->Crosshair.reset();
        }
    } else if (pointer_ && !pan_) {
        op->Crosshair = core::rendering::Crosshair::At(*lastLayout_, pointer_->x(), pointer_->y());
        if (op->Crosshair) op->Crosshair->OrderMode = spaceHeld_;
    } else if (!pointer_ && syncedApplied_) {
        op->Crosshair = core::rendering::Crosshair::FromTimeAndPrice(snapshot->Candles, snapshot->Timeframe.Seconds,
                                                                     *lastLayout_, syncedApplied_->first,
                                                                     syncedApplied_->second);
    }
    std::vector<core::rendering::TradeMark> marks;
    if (tradesOnChart_ && !closedTrades_.empty()) {
        const core::rendering::OverlayProjection projection(snapshot->Candles, *lastLayout_,
                                                            snapshot->Timeframe.Seconds);
        marks = core::rendering::TradeMarks::Layout(closedTrades_, *tradesOnChart_, lastLayout_->AxisLeft, projection);
    }
    // Replaced on each frame with a layout, even by an empty list, because UpdateMacroTooltip
    // looks for the mark under the pointer in it and dereferences it without a test.
    tradeMarks_ = std::make_shared<const std::vector<core::rendering::TradeMark>>(std::move(marks));
    if (!tradeMarks_->empty())
        op->Trades = core::rendering::TradesOverlay{
            tradeMarks_, std::make_shared<const core::indicators::TradesOnChartSettings>(*tradesOnChart_)};
    std::vector<core::brokers::TradingLine> lines = CurrentTradingLines();
    if (lines.empty()) {
        tradingLines_.reset();
    } else {
        // The same list while the lines stay the same, so that an unchanged frame compares equal.
        if (!tradingLines_ || *tradingLines_ != lines)
            tradingLines_ = std::make_shared<const std::vector<core::brokers::TradingLine>>(std::move(lines));
        op->Trading = core::rendering::TradingOverlay{tradingLines_};
    }
    // CurrentMacroLines reads the old macroLines_ before this assignment replaces it, and so can
    // hand the same list back.
    macroLines_ = showMacroEvents_ && macroEvents_ && !macroEvents_->empty() && snapshot->Candles.Count() > 0
                      ? CurrentMacroLines(*snapshot, *lastLayout_)
                      : nullptr;
    op->MacroEvents = macroLines_;
    // While a range has only its first end, the pointer's x serves as the moving second one;
    // without a pointer just the anchor is given.
    if (pendingAnchor_)
        op->PendingRange = core::rendering::PendingRange{
            *pendingAnchor_, pointer_ ? std::optional<double>(pointer_->x()) : std::nullopt};
    op->Drawings = CurrentDrawingsOverlay();
    op->Crt = crt_;
    op->BarTimer = barTimer_;
    op->Gamma = gamma_;
    op->CrtStatistics = CurrentCrtStats(snapshot);
    op->NotLive = isLive_ && !isLive_();
    // The renderer is one object shared by all of this control's operations, so its settings are
    // copied as values that belong to this frame.
    op->ChartStyle = renderer_->ChartStyle();
    op->FootprintMode = renderer_->FootprintMode();
    op->CandlePointOfControl = renderer_->ShowCandlePointOfControl();
    op->AmountsHidden = core::common::AmountPrivacy::Hidden();
    return op;
}

// Keeps at most one frame in the render thread and one waiting. If B and then C arrive while A is
// painted, C replaces B, which is never painted, and C is submitted when A is done. A slow
// renderer thus skips frames instead of falling behind.
void FootprintChartControl::Submit(std::shared_ptr<const FootprintDrawOperation> op) {
    if (rendering_) {
        pendingOp_ = std::move(op);
        return;
    }
    rendering_ = true;
    // Recorded at submission, not on completion, so paintEvent can recognise a repeat of a frame
    // still being painted. It must also come before op is moved away.
    lastSubmitted_ = op;
    RenderThread::Instance().Submit(
        id_, std::move(op), devicePixelRatioF(),
        [this](QImage image, std::shared_ptr<const FootprintDrawOperation> painted, double milliseconds) {
            // Cleared before the last line of the callback; otherwise the waiting frame would be
            // put back in pendingOp_ and stay there.
            rendering_ = false;
            image_ = std::move(image);
            paintedSnapshot_ = painted->Snapshot;
            // These painted values describe the image on screen, whereas lastLayout_ may already
            // belong to a newer frame. An operation built without a layout has no positive plot
            // height and gives none here.
            paintedLayout_ = painted->Layout.PlotHeight > 0 ? std::optional(painted->Layout) : std::nullopt;
            paintedSize_ = painted->Bounds.size();
            ++framesPainted_;
            update();
            Q_EMIT FramePainted(milliseconds);
            // The exchange empties pendingOp_ before submitting, so the same frame is not sent
            // twice.
            if (pendingOp_) Submit(std::exchange(pendingOp_, nullptr));
        });
}

void FootprintChartControl::paintEvent(QPaintEvent*) {
    if (needsFrame_) {
        // Cleared before the frame is prepared, so a repaint requested by a slot of PanesChanged
        // is kept for the next paint.
        needsFrame_ = false;
        const std::int64_t preparing = core::diagnostics::RenderLoad::Ticks();
        auto op = PrepareFrame();
        core::diagnostics::RenderLoad::NotePrepare(core::diagnostics::RenderLoad::Ticks() - preparing);
        // An equal frame is not painted again, except one with the bar timer: its countdown
        // reads the clock.
        // The image shown stays until the render thread hands back the new one.
        if (!op) {
            image_ = QImage();
        } else if (!op->BarTimer && lastSubmitted_ && op->Bounds == lastSubmitted_->Bounds &&
                   op->Equals(*lastSubmitted_) && (!pendingOp_ || pendingOp_->Equals(*op))) {
            core::diagnostics::RenderLoad::NoteTextureReuse();
        } else {
            Submit(std::move(op));
        }
    }
    QPainter painter(this);
    if (image_.isNull()) {
        painter.fillRect(rect(), QColor(0x14, 0x17, 0x1c));
        return;
    }
    painter.drawImage(QPointF(0, 0), image_);
    const QSizeF shown = image_.deviceIndependentSize();
    // After the widget grows, the old image is still shown until the new one arrives. An 800 px
    // wide image in a 1000 px widget leaves a strip of 200 px to fill, and the next line does the
    // same for the height.
    if (shown.width() < width()) painter.fillRect(QRectF(shown.width(), 0, width() - shown.width(), height()), QColor(0x14, 0x17, 0x1c));
    if (shown.height() < height()) painter.fillRect(QRectF(0, shown.height(), width(), height() - shown.height()), QColor(0x14, 0x17, 0x1c));
}

void FootprintChartControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RequestRepaint(Hover);
}

void FootprintChartControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Minimizing and modal blocking are reported to the top-level window, not to this widget, so
    // eventFilter has to listen there. Showing the chart again does not add a second filter, as Qt
    // keeps one entry per filter object.
    if (QWidget* top = window(); top && top != this) top->installEventFilter(this);
    barTimerTick_->start();
    RepaintIfMissed();
    onScreen_.store(IsOnScreen());
}

void FootprintChartControl::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // From here on publications only set missed_, and no repaints are posted for a hidden chart.
    onScreen_.store(false);
}

void FootprintChartControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
}

// The legend's place is part of the frame, so its events are watched and a move or resize repaints
// the chart. The filter is taken off the old widget first; null leaves the chart without a legend.
void FootprintChartControl::SetLegend(QWidget* legend) {
    if (legend_) legend_->removeEventFilter(this);
    legend_ = legend;
    if (legend_) legend_->installEventFilter(this);
    RequestRepaint(Hover);
}

void FootprintChartControl::SetInset(QWidget* inset) {
    if (inset_) inset_->removeEventFilter(this);
    inset_ = inset;
    if (inset_) inset_->installEventFilter(this);
    RequestRepaint(Hover);
}

void FootprintChartControl::SetNewestCandleAbove(NewestAboveSource source) {
    newestAbove_ = std::move(source);
    RequestRepaint(Hover);
}

void FootprintChartControl::SetTradingLabelsGiveWayTo(
    std::function<std::optional<core::rendering::ScreenRect>()> source) {
    // A function rather than a rectangle: PrepareFrame calls it for each frame with a layout, so
    // the area may change without another call to this setter.
    labelsGiveWayToInset_ = std::move(source);
    RequestRepaint(Hover);
}

// Only observes: it returns false, so the watched widgets still get their events.
bool FootprintChartControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::WindowStateChange) RepaintIfMissed();
    // A modal window over this one takes the pointer, and the chart hears no leave.
    if (watched == window() && event->type() == QEvent::WindowBlocked && pointer_) ForgetPointer();
    const QEvent::Type type = event->type();
    const bool placeChanged = type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show || type == QEvent::Hide;
    if (legend_ && watched == legend_.data() && placeChanged) RequestRepaint(Hover);
    // The place of a hidden inset is no part of the frame.
    if (inset_ && watched == inset_.data() && placeChanged &&
        (inset_->isVisible() || type == QEvent::Show || type == QEvent::Hide))
        RequestRepaint(Hover);
    return false;
}

// --- Input -------------------------------------------------------------------------------------

double FootprintChartControl::CurrentScale(const FootprintLayout& layout) const {
    // With automatic fit the stored scale is not the one on screen, so it is derived from the row
    // height: 12 px at zoom 0.5 gives 12 / (0.5 * 15) = 1.6.
    return view_.AutoFit ? layout.RowHeight / (view_.Zoom * RowBase) : view_.VerticalScale;
}

bool FootprintChartControl::InPlot(double x) const { return lastLayout_ && x < lastLayout_->AxisLeft; }

// A true result also guarantees that lastLayout_ is set; callers rely on this when they
// dereference it.
bool FootprintChartControl::OnPriceAxis(double x, double y) const {
    return lastLayout_ && x >= lastLayout_->AxisLeft && y < lastLayout_->PlotHeight;
}

// Zooms time and price together while the candle and the price under the pointer stay in place. It
// ends the automatic fit, which would otherwise choose the vertical window again.
void FootprintChartControl::ZoomBothAxes(double factor, double x, double y) {
    const double zoom = std::clamp(view_.Zoom * factor, ChartGeometry::MinZoom, ChartGeometry::MaxZoom);
    // Taken after clamping, so at a zoom limit the ratio is 1 and the rows do not grow on their
    // own.
    const double ratio = zoom / view_.Zoom;
    double scroll = view_.ScrollCandles;
    if (engine_ && engine_->Latest() && width() > 0)
        scroll = ChartGeometry::ScrollKeepingPointer(CandleCount(), width(), view_, zoom, x);
    ChartView v = view_;
    v.Zoom = zoom;
    v.ScrollCandles = scroll;
    if (lastLayout_) {
        const FootprintLayout& layout = *lastLayout_;
        const double scale = CurrentScale(layout);
        // Under automatic fit the offset on screen is the layout's, not the one stored in the
        // view.
        const double before = view_.AutoFit ? layout.FitOffsetTicks : view_.VerticalOffsetTicks;
        // At a constant scale the row height grows with the zoom, hence the ratio. A pointer below
        // the plot, over a lower panel, counts as being at the plot's bottom edge.
        v.VerticalOffsetTicks = ChartGeometry::VerticalOffsetKeepingPointer(layout, before, layout.RowHeight * ratio,
                                                                          std::min(y, layout.PlotHeight));
        v.AutoFit = false;
        v.VerticalScale = scale;
    }
    view_ = v;
}

// Changes the row height only and keeps the price at y in place; zoom and scroll are untouched.
void FootprintChartControl::ZoomVertically(double factor, double y, const FootprintLayout& layout) {
    const double current = CurrentScale(layout);
    const double scale = std::clamp(current * factor, 0.001, 100.0);
    const double before = view_.AutoFit ? layout.FitOffsetTicks : view_.VerticalOffsetTicks;
    ChartView v = view_;
    // The new row height follows from the ratio of the scales: 12 px at scale 1.6 with a factor of
    // 1.1 gives scale 1.76 and 13.2 px. Using the clamped scale keeps the offset right at the
    // limits.
    v.VerticalOffsetTicks =
        ChartGeometry::VerticalOffsetKeepingPointer(layout, before, scale * layout.RowHeight / current, y);
    v.AutoFit = false;
    v.VerticalScale = scale;
    view_ = v;
}

void FootprintChartControl::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 units for a usual wheel notch. Two notches give 1.1 * 1.1 = 1.21, and a fine
    // wheel sending 60 gives about 1.05.
    const double notches = event->angleDelta().y() / 120.0;
    const double factor = std::pow(1.1, notches);
    const QPointF p = event->position();
    if (OnPriceAxis(p.x(), p.y())) ZoomVertically(factor, p.y(), *lastLayout_);
    else ZoomBothAxes(factor, p.x(), p.y());
    DisableAutoZoom();
    RequestRepaint(WheelZoom);
    event->accept();
}

// The toolkit reports a double click but no triple: a press soon after a double click at the same
// place is the third click.
void FootprintChartControl::mousePressEvent(QMouseEvent* event) {
    int clickCount = 1;
    // The third click must be the left button, within the system's double-click time and at most 4
    // px away, counted as horizontal plus vertical distance.
    if (lastDoubleClick_ && event->button() == Qt::LeftButton &&
        std::chrono::steady_clock::now() - lastDoubleClick_->first <
            std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
        (event->position() - lastDoubleClick_->second).manhattanLength() <= 4)
        clickCount = 3;
    // Used up by the very next press, so a later click cannot be taken for a third one.
    lastDoubleClick_.reset();
    Press(event, clickCount);
}

void FootprintChartControl::mouseDoubleClickEvent(QMouseEvent* event) {
    lastDoubleClick_.reset();
    if (event->button() == Qt::LeftButton) lastDoubleClick_ = std::make_pair(std::chrono::steady_clock::now(), event->position());
    Press(event, 2);
}

// The order of the tests is the priority of the actions: each one that takes the press returns,
// and only a left press that nothing claims starts a pan.
void FootprintChartControl::Press(QMouseEvent* event, int clickCount) {
    setFocus(Qt::MouseFocusReason);
    const QPointF p = event->position();
    const double x = p.x();
    const double y = p.y();
    const bool even = clickCount % 2 == 0;
    const Qt::MouseButton button = event->button();
    if (even && (event->modifiers() & Qt::ControlModifier) && button == Qt::LeftButton) {
        Q_EMIT MaximizeRequested();
        event->accept();
        return;
    }
    // With the space bar held the left button asks for a limit order, the right one for a stop.
    if (spaceHeld_ && !even && (button == Qt::LeftButton || button == Qt::RightButton)) {
        RequestOrderWhileSpaceHeld(button == Qt::LeftButton ? core::brokers::OrderKind::Limit
                                                            : core::brokers::OrderKind::Stop,
                                   x, y);
        return;
    }
    if (button == Qt::MiddleButton) {
        StartMeasure(x, y, ChartRepaintReasons::MeasureByMiddleButton);
        return;
    }
    if (button == Qt::RightButton) {
        if (!spaceHeld_) ShowContextMenu(x, y);
        return;
    }
    if (button != Qt::LeftButton || spaceHeld_) return;
    // A double click on the price axis resets the view (below).
    if (OnPriceAxis(x, y) && !even) {
        ChartView start = view_;
        // The drag switches the automatic fit off, so the offset and scale it was showing are
        // written into the start view. Without this the chart would jump on the first move.
        if (start.AutoFit) start.VerticalOffsetTicks = lastLayout_->FitOffsetTicks;
        start.AutoFit = false;
        // CurrentScale reads view_, whose AutoFit is still untouched here; only the copy has been
        // changed.
        start.VerticalScale = CurrentScale(*lastLayout_);
        axisDrag_ = Drag{p, start};
        DisableAutoZoom();
        return;
    }
    if (measureTool_ && ChartPointAt(x, y)) {
        StartMeasure(x, y, ChartRepaintReasons::MeasureByTool);
        return;
    }
    if (tool_) {
        AddDrawingPoint(x, y);
        return;
    }
    if (volumeProfileTool_ && InPlot(x)) {
        MarkProfileRangePoint(x, y);
        // No pending anchor after the call means that this point completed the range, so the tool
        // switches itself off. After the first point it stays on.
        if (!pendingAnchor_) {
            lastRangeTime_ = std::chrono::steady_clock::now();
            SetVolumeProfileTool(false);
        }
        return;
    }
    // Swallows the remaining clicks of a double or triple click that has just completed or removed
    // a range; otherwise they would begin a new one at once.
    if (clickCount > 1 && std::chrono::steady_clock::now() - lastRangeTime_ < std::chrono::milliseconds(600)) return;
    if (const auto range = RangeCloseAt(x, y)) {
        lastRangeTime_ = std::chrono::steady_clock::now();
        ProfileRangeList kept;
        for (const auto& r : profileRanges_)
            if (!(r == *range)) kept.push_back(r);
        ChangeProfileRanges(std::move(kept));
        return;
    }
    // Trading lines come after the axis and the tools: with a tool active, a click on an order
    // label draws instead of dragging the live order.
    if (!even && PressTrading(p)) return;
    if (InPlot(x)) {
        if (PressDrawing(x, y, clickCount, (event->modifiers() & Qt::ControlModifier) != 0)) return;
        // Clearing the selection does not use up the press, so the same click may go on to start a
        // pan.
        if (selected_) {
            selected_.reset();
            RequestRepaint(ChartRepaintReasons::SelectionClearedByClick);
        }
    }
    // The double click before it has already set the anchor on this candle, and the third click
    // completes the range from there. On another candle it falls through and acts as an ordinary
    // press.
    if (clickCount == 3 && pendingAnchor_ && InPlot(x) && CandleOpenTimeAt(x) == pendingAnchor_) {
        CompleteProfileRangeFromSwing();
        lastRangeTime_ = std::chrono::steady_clock::now();
        return;
    }
    if (even) {
        // In the plot a double click sets one end of a range; elsewhere, the price axis included,
        // it resets the view.
        if (InPlot(x)) MarkProfileRangePoint(x, y);
        else ResetView();
        if (InPlot(x) && !pendingAnchor_) lastRangeTime_ = std::chrono::steady_clock::now();
        return;
    }
    // Where the fit is automatic, the offset that keeps its window once a vertical drag turns it off.
    ChartView start = view_;
    if (start.AutoFit && lastLayout_) start.VerticalOffsetTicks = lastLayout_->FitOffsetTicks;
    pan_ = Drag{p, start};
}

void FootprintChartControl::mouseMoveEvent(QMouseEvent* event) {
    const std::int64_t started = core::diagnostics::RenderLoad::Ticks();
    // Runs at each return below, so the time is noted whichever gesture handles the move.
    const auto noteMove = qScopeGuard(
        [started] { core::diagnostics::RenderLoad::NotePointerMove(core::diagnostics::RenderLoad::Ticks() - started); });
    const QPointF p = event->position();
    // Moves from beyond the chart with no gesture under way (the press that opened a menu may
    // still hold the mouse): the pointer is not over the chart.
    if (!QRectF(rect()).contains(p) && !pan_ && !axisDrag_ && !measure_ && !drawingDrag_ && !draggedLine_) {
        if (pointer_) ForgetPointer();
        return;
    }
    pointer_ = p;
    // Comes before the gesture branches, so linked charts hear of each move; during a pan they get
    // an empty value.
    PublishCrosshair();
    if (draggedLine_) {
        DragTradingLine(p);
        return;
    }
    if (axisDrag_) {
        ChartView v = axisDrag_->StartView;
        // Worked out from the start of the drag rather than step by step, so going back to the
        // start restores the scale. Dragging up 100 px multiplies it by e^0.5, about 1.65.
        v.VerticalScale = std::clamp(axisDrag_->StartView.VerticalScale * std::exp((axisDrag_->Start.y() - p.y()) / 200.0),
                                     0.001, 100.0);
        SetView(v, PriceAxisDrag);
        return;
    }
    UpdateMacroTooltip(p.x(), p.y());
    if (measure_) {
        // Where the pointer has no chart point, the measurement keeps its last valid end.
        if (const auto at = ChartPointAt(p.x(), p.y())) measure_->End = *at;
        RequestRepaint(ChartRepaintReasons::MeasurementMoved);
        return;
    }
    if (tool_ && !placed_.empty()) {
        if (const auto at = ChartPointAt(p.x(), p.y())) hover_ = *at;
        RequestRepaint(ChartRepaintReasons::DrawingPreviewMoved);
        return;
    }
    if (drawingDrag_) {
        DragDrawingTo(p.x(), p.y());
        return;
    }
    if (pan_) {
        if (!lastLayout_) return;
        const Drag& d = *pan_;
        const double dx = p.x() - d.Start.x();
        const double dy = p.y() - d.Start.y();
        // Up to 3 px of vertical drift still counts as a horizontal pan, which keeps the automatic
        // fit on.
        const bool vertical = std::abs(dy) > 3;
        ChartView v = d.StartView;
        // Pixels become candles through the column pitch: 120 px at a pitch of 40 scrolls by 3.
        // The start view is used throughout, so rounding and clamping do not add up over the
        // moves.
        v.ScrollCandles = ChartGeometry::ClampScroll(d.StartView.ScrollCandles + dx / lastLayout_->ColumnPitch,
                                                     CandleCount(), width(), d.StartView.Zoom);
        v.VerticalOffsetTicks = vertical ? d.StartView.VerticalOffsetTicks + dy / lastLayout_->RowHeight
                                         : d.StartView.VerticalOffsetTicks;
        v.AutoFit = d.StartView.AutoFit && !vertical;
        // Once a vertical drag ends the automatic fit, the scale has to be stated. It is taken
        // from the row height on screen, so the rows keep their size.
        v.VerticalScale = vertical && d.StartView.AutoFit ? lastLayout_->RowHeight / (d.StartView.Zoom * RowBase)
                                                          : d.StartView.VerticalScale;
        view_ = v;
        if (vertical || std::abs(dx) > 3) DisableAutoZoom();
        RepaintBatcher::NotePan();
        RequestRepaint(Pan);
        return;
    }
    if (OnPriceAxis(p.x(), p.y())) setCursor(Qt::SizeVerCursor);
    else if (volumeProfileTool_ || measureTool_) setCursor(PencilCursor::Instance());
    else if (RangeCloseAt(p.x(), p.y())) setCursor(Qt::PointingHandCursor);
    else setCursor(Qt::ArrowCursor);
    // The crosshair is painted as part of the frame, so a plain move needs a new one too.
    RequestRepaint(Hover);
}

// Finds the text for the point, a macro event first and a trade mark only if there is none, and
// touches the tooltip only when that text changes.
void FootprintChartControl::UpdateMacroTooltip(double x, double y) {
    std::string text;
    if (showMacroEvents_ && macroEvents_ && !macroEvents_->empty() && lastLayout_) {
        const auto snapshot = LatestSnapshot();
        if (snapshot && snapshot->Candles.Count() > 0) {
            // Each label in the row the renderer drew it in.
            std::vector<core::macro::MacroLine> lines = *CurrentMacroLines(*snapshot, *lastLayout_);
            const std::vector<int> rows = renderer_->LastMacroRows();
            // The rows come from the last painted frame, which may be older than this layout; with
            // a different number of lines they would not match and are left unused.
            if (rows.size() == lines.size())
                for (std::size_t i = 0; i < lines.size(); ++i) lines[i].Row = rows[i];
            if (const auto event = core::macro::MacroEventLines::EventAt(lines, x, y))
                text = core::macro::MacroEventLines::TooltipOf(*event, core::common::TimeZone::Local());
        }
    }
    if (text.empty() && tradesOnChart_) {
        if (const auto mark = core::rendering::TradeMarks::MarkAt(*tradeMarks_, *tradesOnChart_, x, y))
            text = core::rendering::TradeMarks::TooltipOf(mark->Trade);
    }
    // Returning on the same text keeps the tooltip where it first appeared instead of showing it
    // again on each move.
    if (text == tooltip_) return;
    tooltip_ = text;
    if (text.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(mapToGlobal(QPointF(x, y).toPoint()), QString::fromStdString(text), this);
}

void FootprintChartControl::mouseReleaseEvent(QMouseEvent*) {
    if (draggedLine_) {
        DropTradingLine();
        return;
    }
    if (axisDrag_) {
        axisDrag_.reset();
        return;
    }
    if (measure_) {
        measure_.reset();
        RequestRepaint(ChartRepaintReasons::MeasurementEnded);
        return;
    }
    if (drawingDrag_) {
        EndDrawingDrag();
        return;
    }
    pan_.reset();
}

void FootprintChartControl::leaveEvent(QEvent*) { ForgetPointer(); }

// For cases where the pointer may have gone without a leave event: the real cursor position
// decides.
void FootprintChartControl::ForgetPointerUnlessOver() {
    if (pointer_ && QApplication::widgetAt(QCursor::pos()) != this) ForgetPointer();
}

void FootprintChartControl::ForgetPointer() {
    pointer_.reset();
    if (!tooltip_.empty()) {
        tooltip_.clear();
        QToolTip::hideText();
    }
    // With no pointer this sends an empty value, so linked charts can drop their crosshair as
    // well.
    PublishCrosshair();
    RequestRepaint(PointerLeft);
}

void FootprintChartControl::PublishCrosshair() {
    // Skips the lookup of time and price when nobody is connected.
    if (receivers(SIGNAL(CrosshairMoved(Crosshair))) == 0) return;
    // Stays empty during a pan, without a layout or data, and where the pointer has no price or
    // time; receivers take that as no crosshair.
    Crosshair value;
    if (pointer_ && !pan_ && lastLayout_ && engine_) {
        const auto snapshot = engine_->Latest();
        if (snapshot) {
            const auto at = core::rendering::Crosshair::At(*lastLayout_, pointer_->x(), pointer_->y());
            const auto time = core::rendering::Crosshair::TimeAt(snapshot->Candles, snapshot->Timeframe.Seconds,
                                                                 *lastLayout_, pointer_->x());
            if (at && time) value = std::make_pair(*time, at->Price);
        }
    }
    Q_EMIT CrosshairMoved(value);
}

// The first new value starts the timer and later ones only replace it, so the newest is applied
// after 50 ms. The timer is not restarted, so a steady stream of moves cannot hold the update
// back.
void FootprintChartControl::SetSyncedCrosshair(Crosshair value) {
    syncedIncoming_ = value;
    if (syncScheduled_ || syncedIncoming_ == syncedApplied_) return;
    syncScheduled_ = true;
    syncTimer_->start();
}

void FootprintChartControl::ApplySyncedCrosshair() {
    syncScheduled_ = false;
    // The position may have returned to the applied one in the meantime, and then no frame is
    // needed.
    if (syncedIncoming_ == syncedApplied_) return;
    syncedApplied_ = syncedIncoming_;
    RequestRepaint(SyncedCrosshair);
}

// The repaint is needed because the crosshair's order mode is part of the frame. On release the
// cursor goes back to that of the active tool.
void FootprintChartControl::SetSpaceHeld(bool held) {
    if (held == spaceHeld_) return;
    spaceHeld_ = held;
    if (held || measureTool_) setCursor(Qt::CrossCursor);
    else if (tool_ || volumeProfileTool_) setCursor(PencilCursor::Instance());
    else setCursor(Qt::ArrowCursor);
    RequestRepaint(SpaceReason);
}

void FootprintChartControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        // Holding the key down sends repeated presses, which change nothing; they are still
        // accepted so that they do not reach the parent.
        if (!event->isAutoRepeat()) SetSpaceHeld(true);
        event->accept();
        return;
    }
    std::optional<std::string> action;
    // A key lookup replaces the built-in keys completely: when it returns nothing, Escape, Delete
    // and Ctrl+Z are not tried here.
    if (keyAction_) {
        action = keyAction_(*event);
    } else if (event->key() == Qt::Key_Escape) {
        action = "cancel_drawing";
    } else if (event->key() == Qt::Key_Delete) {
        action = "delete_drawing";
    } else if (event->key() == Qt::Key_Z && (event->modifiers() & Qt::ControlModifier)) {
        action = "undo_drawing";
    }
    if (action == "cancel_drawing") {
        bool cancelled = true;
        // One press cancels one thing, the active tool first, then a half-marked range, then the
        // selection. With nothing to cancel the key goes on to the parent.
        if (tool_) {
            SetTool(std::nullopt);
        } else if (volumeProfileTool_) {
            SetVolumeProfileTool(false);
        } else if (measureTool_) {
            SetMeasureTool(false);
        } else if (pendingAnchor_) {
            pendingAnchor_.reset();
            RequestRepaint(ChartRepaintReasons::EscapeCancelsRange);
        } else if (selected_) {
            selected_.reset();
            RequestRepaint(ChartRepaintReasons::EscapeClearsSelection);
        } else {
            cancelled = false;
        }
        if (cancelled) {
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
        ResetView();
        event->accept();
        return;
    }
    if (action == "delete_drawing" && selected_) {
        DeleteSelectedDrawing();
        event->accept();
        return;
    }
    if (action == "undo_drawing") {
        UndoLastDrawing();
        event->accept();
        return;
    }
    // Lets Qt offer the key to the parent widget, for instance for shortcuts of the window.
    event->ignore();
}

void FootprintChartControl::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat also sends releases while the key is still down; acting on them would end the
    // order mode early.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) SetSpaceHeld(false);
    QWidget::keyReleaseEvent(event);
}

void FootprintChartControl::focusOutEvent(QFocusEvent* event) {
    // Without the focus the release of the space bar goes to another widget, and the order mode
    // would remain on.
    SetSpaceHeld(false);
    QWidget::focusOutEvent(event);
}

}  // namespace vc::app::chart
