// The chart control's drawings, measure drag and volume-profile ranges.

#include <algorithm>
#include <cmath>
#include <memory>

#include <QTimer>

#include "App/Chart/ChartRepaintReasons.h"
#include "App/Chart/DrawingStyleDialog.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/PencilCursor.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/Numeric.h"
#include "Core/Drawings/DrawingGeometry.h"
#include "Core/Drawings/DrawingKinds.h"
#include "Core/Drawings/Measurement.h"
#include "Core/Indicators/Profiles/RangeProfile.h"
#include "Core/Indicators/Profiles/SwingRange.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Core/Rendering/RangeProfileGeometry.h"

namespace vc::app::chart {

using core::drawings::Drawing;
using core::drawings::DrawingGeometry;
using core::drawings::DrawingKind;
using core::drawings::DrawingKinds;
using core::drawings::DrawingPoint;
using core::indicators::ProfileRange;
using core::rendering::OverlayProjection;
using R = ChartRepaintReasons;

// Null means there is no engine or it has produced nothing yet, so callers test the result before
// use. They hold one returned pointer for a whole calculation, which keeps candles, timeframe and
// ranges from the same snapshot.
std::shared_ptr<const core::chart::ChartSnapshot> FootprintChartControl::LatestSnapshot() const {
    return engine_ ? engine_->Latest() : nullptr;
}

// The order of the tests matters: the space bar and the measure tool win over a drawing or profile
// tool, so holding space shows the cross even while the pencil would apply. Call it after the tool
// members have changed, since it reads them.
void FootprintChartControl::UpdateToolCursor() {
    if (spaceHeld_ || measureTool_) setCursor(Qt::CrossCursor);
    else if (tool_ || volumeProfileTool_) setCursor(PencilCursor::Instance());
    else setCursor(Qt::ArrowCursor);
}

// --- Lists and tools ---------------------------------------------------------------------------

void FootprintChartControl::SetDrawings(DrawingList drawings) {
    // Every change to the drawings puts a fresh immutable list behind the pointer instead of
    // editing it. An overlay that already took the old pointer keeps a consistent list while the
    // control moves on.
    drawings_ = std::make_shared<const DrawingList>(std::move(drawings));
    // Selection and drag hold references into the list being replaced. Left in place, they would
    // point at drawings that are no longer on the chart. DrawingsChanged is not emitted, since the
    // list came from the caller.
    selected_.reset();
    drawingDrag_.reset();
    SetTool(std::nullopt);
    RequestRepaint(R::SetDrawings);
}

// Takes a list from outside and hands it to the engine without emitting ProfileRangesChanged;
// edits made on the chart go through ChangeProfileRanges, which does emit it. A half-marked range
// is dropped, as its anchor belonged to the earlier work.
void FootprintChartControl::SetProfileRanges(ProfileRangeList ranges) {
    profileRanges_ = std::move(ranges);
    pendingAnchor_.reset();
    if (engine_) engine_->SetProfileRanges(profileRanges_);
    RequestRepaint(R::SetProfileRanges);
}

// The drawing, profile and measure tools exclude one another. Choosing a kind switches the other
// two off and announces it before ToolChanged, so listeners see the old tool go before the new one
// arrives. An empty value ends drawing and leaves the other tools as they are.
void FootprintChartControl::SetTool(std::optional<DrawingKind> tool) {
    if (tool) {
        if (volumeProfileTool_) {
            volumeProfileTool_ = false;
            pendingAnchor_.reset();
            Q_EMIT VolumeProfileToolChanged(false);
        }
        if (measureTool_) {
            measureTool_ = false;
            Q_EMIT MeasureToolChanged(false);
        }
    }
    // Points collected for the previous kind must not count towards the new one, which may need a
    // different number of them.
    placed_.clear();
    hover_.reset();
    tool_ = tool;
    UpdateToolCursor();
    Q_EMIT ToolChanged(tool);
    RequestRepaint(R::SetTool);
}

// Turning the tool on ends the other two and emits their signals first. Turning it off touches
// neither, but forgets a first mark still waiting for its partner.
void FootprintChartControl::SetVolumeProfileTool(bool on) {
    if (on) {
        if (tool_) {
            tool_.reset();
            // The placed points and the hover point go together with the tool:
            // CurrentDrawingsOverlay would otherwise have leftovers to preview as soon as a tool
            // is chosen again.
            placed_.clear();
            hover_.reset();
            Q_EMIT ToolChanged(std::nullopt);
        }
        if (measureTool_) {
            measureTool_ = false;
            Q_EMIT MeasureToolChanged(false);
        }
    }
    volumeProfileTool_ = on;
    if (!on) pendingAnchor_.reset();
    UpdateToolCursor();
    Q_EMIT VolumeProfileToolChanged(on);
    RequestRepaint(R::SetVolumeProfileTool);
}

// Works like the other tool switches: on clears a drawing in progress and a waiting range anchor.
// A measurement held in measure_ is not touched here, in either direction.
void FootprintChartControl::SetMeasureTool(bool on) {
    if (on) {
        if (tool_) {
            tool_.reset();
            placed_.clear();
            hover_.reset();
            Q_EMIT ToolChanged(std::nullopt);
        }
        if (volumeProfileTool_) {
            volumeProfileTool_ = false;
            pendingAnchor_.reset();
            Q_EMIT VolumeProfileToolChanged(false);
        }
    }
    measureTool_ = on;
    UpdateToolCursor();
    Q_EMIT MeasureToolChanged(on);
    RequestRepaint(R::SetMeasureTool);
}

// --- Geometry ----------------------------------------------------------------------------------

std::optional<DrawingPoint> FootprintChartControl::ChartPointAt(double x, double y) const {
    // Without a snapshot or a layout there is no scale to convert with, so the callers get nothing
    // and leave their state unchanged.
    const auto snapshot = LatestSnapshot();
    if (!snapshot || !lastLayout_) return std::nullopt;
    return DrawingGeometry::PointAt(snapshot->Candles, snapshot->Timeframe.Seconds, x, y, *lastLayout_);
}

// Returns the drawing under the pointer, or null when the pointer is outside the plot or there are
// no candles to project against.
FootprintChartControl::DrawingRef FootprintChartControl::DrawingAt(double x, double y) const {
    const auto snapshot = LatestSnapshot();
    if (!InPlot(x) || !snapshot || snapshot->Candles.Count() == 0) return nullptr;
    // lastLayout_ is dereferenced here with no test of its own, so InPlot has to refuse x while no
    // layout exists. Keep that check first.
    const OverlayProjection projection(snapshot->Candles, *lastLayout_, snapshot->Timeframe.Seconds);
    return DrawingGeometry::HitTest(*drawings_, lastLayout_->AxisLeft, x, y, projection);
}

// --- Drawing edits -----------------------------------------------------------------------------

void FootprintChartControl::ChangeDrawings(DrawingList drawings) {
    // Stores first and emits second, so a listener that reads the drawings back during the signal
    // finds the new list. This is the path for finished edits; steps in the middle of a drag use
    // ReplaceDrawing, which stays silent.
    drawings_ = std::make_shared<const DrawingList>(std::move(drawings));
    Q_EMIT DrawingsChanged(*drawings_);
    RequestRepaint(R::DrawingsChanged);
}

// Swaps one drawing for its successor at the same place in the list, without a signal or a
// repaint. Callers do those themselves, which lets a drag make many replacements and report one
// change at the end.
void FootprintChartControl::ReplaceDrawing(const DrawingRef& old, DrawingRef now) {
    DrawingList list = *drawings_;
    // The search is by reference and not by content, so old must be the entry now in the list. If
    // it has been deleted meanwhile, for instance while its dialog was open, nothing happens and
    // the deleted drawing does not come back.
    const auto at = std::find(list.begin(), list.end(), old);
    if (at == list.end()) return;
    // The selection has to follow the replacement, or it would refer to a drawing no longer
    // listed. It copies now before the next statement moves it away.
    if (selected_ == old) selected_ = now;
    *at = std::move(now);
    drawings_ = std::make_shared<const DrawingList>(std::move(list));
}

// Makes a drawing of the active kind from the given points, both for the preview and for the final
// one, so the two agree in shape and style. The result is empty when no tool is active.
std::optional<Drawing> FootprintChartControl::BuildDrawing(std::vector<DrawingPoint> points) const {
    if (!tool_) return std::nullopt;
    Drawing drawing;
    drawing.Kind = *tool_;
    drawing.Points = core::drawings::MakePoints(DrawingKinds::Normalize(*tool_, std::move(points)));
    // A kind may supply its own style for new drawings, based on the last accepted one; otherwise
    // that last style is used unchanged.
    drawing.Style = DrawingKinds::StyleForNew(*tool_, styleForNew_).value_or(styleForNew_);
    drawing.Alarm = true;
    return drawing;
}

void FootprintChartControl::AddDrawingPoint(double x, double y) {
    const auto point = ChartPointAt(x, y);
    if (!point || !tool_) return;
    placed_.push_back(*point);
    // With a kind that needs two points, the first click leaves one placed and waits here; the
    // second makes two, the test fails and the drawing is created.
    if (static_cast<int>(placed_.size()) < DrawingKinds::PointsNeeded(*tool_)) {
        // The preview needs a hover point as well as a placed one. Setting it to the click shows
        // the preview at once, before the pointer moves.
        hover_ = point;
        RequestRepaint(R::DrawingPointAdded);
        return;
    }
    // The drawing must be built before SetTool runs, because BuildDrawing reads tool_ and SetTool
    // clears both tool_ and placed_.
    const DrawingRef created = core::drawings::MakeDrawing(*BuildDrawing(placed_));
    SetTool(std::nullopt);
    selected_ = created;
    DrawingList list = *drawings_;
    list.push_back(created);
    ChangeDrawings(std::move(list));
}

// Decides what a press on the chart means for the drawings and returns true when it was used. The
// handles of the selected drawing come first, then the drawing under the pointer; false leaves the
// press to the caller.
bool FootprintChartControl::PressDrawing(double x, double y, int clickCount, bool copy) {
    const auto snapshot = LatestSnapshot();
    if (!InPlot(x) || !snapshot || snapshot->Candles.Count() == 0) return false;
    const OverlayProjection projection(snapshot->Candles, *lastLayout_, snapshot->Timeframe.Seconds);
    if (selected_ && !selected_->Locked)
        if (const auto handle = DrawingGeometry::HandleAt(*selected_, x, y, projection)) {
            // A handle drag has no copy flag and no last point: MoveHandle takes the pointer's
            // absolute position, so no starting point is needed. This branch ignores both the
            // click count and the copy request.
            drawingDrag_ = DrawingDrag{selected_, handle, false, false, std::nullopt};
            return true;
        }
    const DrawingRef hit = DrawingGeometry::HitTest(*drawings_, lastLayout_->AxisLeft, x, y, projection);
    if (!hit) return false;
    selected_ = hit;
    // The dialog is tested before the lock, so a double click opens it for a locked drawing too.
    if (clickCount == 2) {
        EditDrawing(hit);
        return true;
    }
    if (hit->Locked) {
        RequestRepaint(R::LockedDrawingSelected);
        return true;
    }
    // Dragging the body works with differences, so the point where it was grabbed is stored as the
    // first reference. Moved starts false, which makes a plain click end without a DrawingsChanged
    // signal.
    drawingDrag_ = DrawingDrag{hit, std::nullopt, false, copy, ChartPointAt(x, y)};
    RequestRepaint(R::DrawingDragStarted);
    return true;
}

// Applies one pointer move to the dragged drawing. Drawings are immutable, so a move creates a
// successor and puts it in the list, and the drag and the selection must then switch to that
// successor.
void FootprintChartControl::DragDrawingTo(double x, double y) {
    if (!drawingDrag_) return;
    const auto point = ChartPointAt(x, y);
    if (!point) return;
    DrawingDrag& drag = *drawingDrag_;
    const std::vector<DrawingPoint>& points = drag.Drawing->PointList();
    std::vector<DrawingPoint> moved;
    if (drag.Handle) {
        const auto handle = static_cast<std::size_t>(*drag.Handle);
        // Leaves early for a handle outside the point list or already at the pointer, which avoids
        // creating an identical drawing and marking the drag as moved.
        if (handle >= points.size() || points[handle] == *point) return;
        moved = DrawingKinds::MoveHandle(drag.Drawing->Kind, points, *drag.Handle, point->Time, point->Price);
    } else {
        // This test stands before the copy is made, so a Ctrl press that does not change the point
        // adds no duplicate.
        if (!drag.Last || *drag.Last == *point) return;
        if (drag.Copy) {
            // The first move of a Ctrl drag leaves the drawing where it was and moves a copy.
            drag.Copy = false;
            Drawing copy = *drag.Drawing;
            // The copy will stand at another price, so it starts with its alarm not yet fired even
            // if the original's has.
            copy.AlarmFired = false;
            const DrawingRef added = core::drawings::MakeDrawing(std::move(copy));
            DrawingList list = *drawings_;
            list.push_back(added);
            drawings_ = std::make_shared<const DrawingList>(std::move(list));
            // From here the drag follows the copy. The points read above still belong to the
            // original, but the copy has the same coordinates, so the shift below is right for
            // both.
            drag.Drawing = added;
        }
        // The shift is measured from the previous move, not from the grab. With the last point at
        // time 100 and price 50 and the pointer now at 160 and 52, each point gains 60 and 2; then
        // the pointer becomes the last point, so the same shift is not added twice.
        const double dt = point->Time - drag.Last->Time;
        const double dp = point->Price - drag.Last->Price;
        moved.reserve(points.size());
        for (const DrawingPoint& p : points) moved.push_back({p.Time + dt, p.Price + dp});
        drag.Last = point;
    }
    drag.Moved = true;
    const DrawingRef now = core::drawings::MakeDrawing(drag.Drawing->WithPoints(std::move(moved)));
    ReplaceDrawing(drag.Drawing, now);
    // Without this the next move would look for a drawing that has just left the list, and
    // ReplaceDrawing would ignore it.
    drag.Drawing = now;
    selected_ = now;
    RequestRepaint(R::DrawingDragged);
}

void FootprintChartControl::EndDrawingDrag() {
    // Read before the reset, which destroys the flag. The list already holds the final position,
    // so passing it to ChangeDrawings serves to emit one signal for the whole drag.
    const bool moved = drawingDrag_ && drawingDrag_->Moved;
    drawingDrag_.reset();
    if (moved) ChangeDrawings(*drawings_);
}

void FootprintChartControl::UndoLastDrawing() {
    // A locked last drawing stops the undo; it does not go back to an earlier unlocked one.
    if (drawings_->empty() || drawings_->back()->Locked) return;
    if (selected_ == drawings_->back()) selected_.reset();
    DrawingList list(drawings_->begin(), drawings_->end() - 1);
    ChangeDrawings(std::move(list));
}

void FootprintChartControl::DeleteSelectedDrawing() {
    if (!selected_ || selected_->Locked) return;
    DrawingList list;
    for (const DrawingRef& d : *drawings_)
        if (d != selected_) list.push_back(d);
    // The selection is cleared after the loop, which still compares against it, and before the
    // signal, so listeners do not meet a selection that has been deleted.
    selected_.reset();
    ChangeDrawings(std::move(list));
}

void FootprintChartControl::ToggleLock(const DrawingRef& drawing) {
    if (!drawing) return;
    Drawing changed = *drawing;
    changed.Locked = !changed.Locked;
    // The lock is part of the drawing, so toggling it makes a new object. ReplaceDrawing keeps its
    // place and the selection, and ChangeDrawings then announces the result.
    ReplaceDrawing(drawing, core::drawings::MakeDrawing(std::move(changed)));
    ChangeDrawings(*drawings_);
}

// Removes the unlocked drawings and keeps the locked ones in their order. The selection goes in
// both cases, even if the selected drawing is kept.
void FootprintChartControl::ClearDrawings() {
    selected_.reset();
    DrawingList kept;
    for (const DrawingRef& d : *drawings_)
        if (d->Locked) kept.push_back(d);
    ChangeDrawings(std::move(kept));
}

void FootprintChartControl::MarkAlarmsFired(const DrawingList& fired) {
    DrawingList list = *drawings_;
    bool any = false;
    for (DrawingRef& d : list) {
        // Matching is by reference: a drawing edited since the alarm list was made is a different
        // object and is skipped, so its new version is not marked by an alarm of the old one.
        if (std::find(fired.begin(), fired.end(), d) == fired.end()) continue;
        Drawing changed = *d;
        changed.AlarmFired = true;
        DrawingRef now = core::drawings::MakeDrawing(std::move(changed));
        if (selected_ == d) selected_ = now;
        d = std::move(now);
        any = true;
    }
    // With no match there is nothing to store, and the signal is held back.
    if (any) ChangeDrawings(std::move(list));
}

DrawingStyleDialog* FootprintChartControl::EditDrawing(const DrawingRef& drawing) {
    if (!drawing) return nullptr;
    // Both callbacks share this one reference. After an edit the list holds a new object, so the
    // next edit and the acceptance must start from that one and not from the drawing the dialog
    // was opened with.
    auto current = std::make_shared<DrawingRef>(drawing);
    auto* dialog = new DrawingStyleDialog(drawing, [this, current](DrawingRef edited) {
        // Edits appear on the chart at once but are not announced; DrawingsChanged follows on
        // acceptance, when the style also becomes the one for new drawings.
        ReplaceDrawing(*current, edited);
        *current = std::move(edited);
        RequestRepaint(R::DrawingEdited);
    }, window());
    // The dialog frees itself on closing, so a caller must not keep the returned pointer beyond
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &DrawingStyleDialog::Accepted, this, [this, current] {
        styleForNew_ = (*current)->Style;
        ChangeDrawings(*drawings_);
    });
    dialog->show();
    return dialog;
}

// --- Frame -------------------------------------------------------------------------------------

std::optional<core::drawings::DrawingsOverlay> FootprintChartControl::CurrentDrawingsOverlay() const {
    std::optional<Drawing> preview;
    if (tool_ && !placed_.empty() && hover_) {
        std::vector<DrawingPoint> points = placed_;
        // The pointer stands in for the next click: one placed point plus the hover point gives
        // two, enough to preview a two-point kind. placed_ itself is copied and stays as it was.
        points.push_back(*hover_);
        preview = BuildDrawing(std::move(points));
    }
    std::optional<core::drawings::MeasureView> measure;
    if (measure_ && measure_->End)
        if (const auto snapshot = LatestSnapshot()) {
            const auto& instrument = snapshot->Instrument;
            measure = core::drawings::MeasureView{
                measure_->Start, *measure_->End,
                core::drawings::Measurement::Between(measure_->Start, *measure_->End, instrument.TickSize,
                                                     instrument.TradeInstrument().TickValue(),
                                                     snapshot->Timeframe.Seconds)};
        }
    if (drawings_->empty() && !preview && !measure) return std::nullopt;
    return core::drawings::DrawingsOverlay{drawings_, selected_, std::move(preview), std::move(measure)};
}

// --- Measuring ---------------------------------------------------------------------------------

void FootprintChartControl::StartMeasure(double x, double y, int reason) {
    const auto point = ChartPointAt(x, y);
    if (!point) return;
    // Start and end begin at the same point, so a measurement of zero size exists from the press
    // on and can be shown before the first move.
    measure_ = Measure{*point, *point};
    RequestRepaint(reason);
}

// --- Profile ranges ----------------------------------------------------------------------------

std::optional<double> FootprintChartControl::CandleOpenTimeAt(double x) const {
    const auto snapshot = LatestSnapshot();
    if (!lastLayout_ || !snapshot) return std::nullopt;
    const int count = snapshot->Candles.Count();
    const core::rendering::FootprintLayout& layout = *lastLayout_;
    // Rounding down keeps positions left of the inset negative. With an inset of 10 and a pitch of
    // 20, x = 5 gives -0.25 and column -1, where cutting off the decimals would give column 0.
    // Saturation keeps an extreme quotient within the integer range.
    const int column = core::common::SaturateToInt32(std::floor((x - layout.LeftInset) / layout.ColumnPitch));
    // Converts a screen column to a candle index. Column 3 with StartIndex 100 and 2 padding
    // columns on the left gives 101. The sum is done in double so that it cannot overflow before
    // it is saturated.
    const int index = core::common::SaturateToInt32(static_cast<double>(column) + layout.StartIndex -
                                                    layout.LeftPadColumns);
    const auto clicked = core::indicators::RangeProfile::ClickedCandleIndex(index, count);
    if (!clicked) return std::nullopt;
    return snapshot->Candles[*clicked].OpenTime();
}

// The first mark stores an anchor and the second one closes the range. The anchor is kept as a
// candle's open time and not as an index, so it still names the same candle when the list grows at
// the front.
void FootprintChartControl::MarkProfileRangePoint(double x, double) {
    const auto time = CandleOpenTimeAt(x);
    const auto snapshot = LatestSnapshot();
    if (!time || !engine_ || !snapshot) return;
    if (!pendingAnchor_) {
        pendingAnchor_ = time;
        RequestRepaint(R::RangeAnchorSet);
        return;
    }
    // Takes the anchor and clears it in one step, so the next mark starts a new range even when
    // this one turns out to be a duplicate.
    const double anchor = *std::exchange(pendingAnchor_, std::nullopt);
    const auto& candles = snapshot->Candles;
    const int count = candles.Count();
    // The range counts as live when the second mark falls on one of the last two candles: with 50
    // candles, index 48 or 49. The count test comes first because a single candle has no index
    // count - 2.
    const bool live = count >= 2 && *time >= candles[count - 2].OpenTime();
    const ProfileRange range =
        core::indicators::RangeProfile::RangeBetween(live, anchor, *time, snapshot->Timeframe.Seconds);
    if (std::find(profileRanges_.begin(), profileRanges_.end(), range) != profileRanges_.end()) {
        RequestRepaint(R::RangeAlreadyPresent);
    } else {
        ProfileRangeList list = profileRanges_;
        list.push_back(range);
        ChangeProfileRanges(std::move(list));
    }
    WarnWhenRangeLacksProfile(range);
}

// Finishes a waiting range without a second mark, taking the end from the swing found after the
// anchor. The anchor is used up even if no swing is found, so marking has to start again.
void FootprintChartControl::CompleteProfileRangeFromSwing() {
    const auto snapshot = LatestSnapshot();
    if (!pendingAnchor_ || !engine_ || !snapshot) return;
    const double anchor = *std::exchange(pendingAnchor_, std::nullopt);
    const auto range = core::indicators::SwingRange::Find(snapshot->Candles, anchor, snapshot->Timeframe.Seconds);
    if (!range) {
        Q_EMIT Hint(QStringLiteral("No hay un swing cerrado desde esa vela: marca el final con otro doble clic"));
        RequestRepaint(R::NoSwingFound);
        return;
    }
    if (std::find(profileRanges_.begin(), profileRanges_.end(), *range) != profileRanges_.end()) {
        RequestRepaint(R::SwingRangeAlreadyPresent);
        return;
    }
    ProfileRangeList list = profileRanges_;
    list.push_back(*range);
    ChangeProfileRanges(std::move(list));
}

void FootprintChartControl::WarnWhenRangeLacksProfile(const ProfileRange& range) {
    // The wait gives the engine time to compute the new range. The timer is tied to this control,
    // so it does not fire after the control is destroyed.
    QTimer::singleShot(1500, this, [this, range] {
        // The range may have been deleted during the wait, and then there is nothing left to warn
        // about.
        if (std::find(profileRanges_.begin(), profileRanges_.end(), range) == profileRanges_.end()) return;
        const auto snapshot = LatestSnapshot();
        if (!snapshot) return;
        for (const auto& view : snapshot->Ranges())
            if (view.Range == range) return;
        Q_EMIT Hint(QStringLiteral(
            "Perfil de volumen marcado, pero esas velas no tienen volumen por precio: aparecera cuando lleguen los datos"));
    });
}

// Looks through the ranges computed in the snapshot, not those merely requested in profileRanges_,
// because a box needs a result to get its limits from.
std::optional<ProfileRange> FootprintChartControl::RangeAt(double x, double y) const {
    const auto snapshot = LatestSnapshot();
    if (!lastLayout_ || !snapshot || snapshot->Candles.Count() == 0) return std::nullopt;
    const OverlayProjection projection(snapshot->Candles, *lastLayout_, snapshot->Timeframe.Seconds);
    const auto& ranges = snapshot->Ranges();
    // Goes from last to first, so the later range wins where two overlap. Right and bottom edges
    // are excluded, so boxes that touch do not both claim the shared pixel.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        const auto box = core::rendering::RangeProfileGeometry::RangeBox(it->Result, projection, *lastLayout_);
        if (box.Left <= x && x < box.Right && box.Top <= y && y < box.Bottom) return it->Range;
    }
    return std::nullopt;
}

std::optional<ProfileRange> FootprintChartControl::RangeCloseAt(double x, double y) const {
    const auto snapshot = LatestSnapshot();
    if (!lastLayout_ || !snapshot || snapshot->Candles.Count() == 0) return std::nullopt;
    const OverlayProjection projection(snapshot->Candles, *lastLayout_, snapshot->Timeframe.Seconds);
    const auto& ranges = snapshot->Ranges();
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        const auto box = core::rendering::RangeProfileGeometry::RangeBox(it->Result, projection, *lastLayout_);
        // A range scrolled wholly out of the plot is skipped before its close box is worked out,
        // so it cannot be closed by a click.
        if (box.Right < 0 || box.Left > lastLayout_->AxisLeft) continue;
        const auto close = core::rendering::RangeProfileGeometry::RangeCloseBox(box, *lastLayout_);
        if (close.Left <= x && x < close.Right && close.Top <= y && y < close.Bottom) return it->Range;
    }
    return std::nullopt;
}

// The path for range edits made on the chart: it stores the list, gives it to the engine and then
// emits it, so listeners find the control and the engine already in step.
void FootprintChartControl::ChangeProfileRanges(ProfileRangeList ranges) {
    profileRanges_ = std::move(ranges);
    if (engine_) engine_->SetProfileRanges(profileRanges_);
    Q_EMIT ProfileRangesChanged(profileRanges_);
    RequestRepaint(R::ProfileRangesChanged);
}

}  // namespace vc::app::chart
