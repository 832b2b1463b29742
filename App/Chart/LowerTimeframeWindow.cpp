/*
 * Places a small live chart inside its parent, clear of the rectangles it is given. Changes of
 * size, pane height, texts or switch are stored and lead to Replace, which asks InsetPlacement for
 * a place and then applies it or hides the widget. A place that labels must leave first takes two
 * passes: Replace notes it in comingTo_ and emits Placed, and the move follows once KeepClearOf
 * delivers labels that no longer touch it.
 */
#include "App/Chart/LowerTimeframeWindow.h"

#include <algorithm>
#include <cmath>

#include <QEvent>

#include "App/Chart/FootprintChartControl.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Market/LowerTimeframe.h"

namespace vc::app::chart {

LowerTimeframeWindow::LowerTimeframeWindow(const core::market::Instrument& instrument,
                                           const core::market::Timeframe& timeframe, int publishIntervalMs,
                                           QWidget* parent)
    : QFrame(parent), engine_(std::make_shared<core::chart::ChartEngine>(instrument, timeframe, publishIntervalMs)) {
    setObjectName(QStringLiteral("lowerTimeframeWindow"));
    setStyleSheet(QStringLiteral("#lowerTimeframeWindow { background: #14171c; border: 1px solid #484f58; border-radius: 3px; }"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The chart is a child of this widget, so whatever reaches past its edge is cut off.
    clip_ = new QWidget(this);
    clip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    chart_ = new FootprintChartControl(clip_);
    chart_->setAttribute(Qt::WA_TransparentForMouseEvents);
    chart_->SetShowContractNumbers(false);
    chart_->SetShowBarStats(false);
    chart_->SetShowVolumePanel(false);
    chart_->SetShowHud(false);
    chart_->SetFixedFitCandles(core::market::LowerTimeframe::VisibleCandles);
    chart_->Attach(engine_);
    hide();
    // The layer's size is an input to the placement, and watching its events is how a resize is
    // noticed.
    if (parent) parent->installEventFilter(this);
    // Comes last because it runs Replace, which uses the clip and the chart. The inset is still
    // off, so it stays hidden.
    SetSize(360, 220);
}

LowerTimeframeWindow::~LowerTimeframeWindow() = default;

void LowerTimeframeWindow::SetSize(int width, int height) {
    // Returning here keeps place_, which Replace hands to the placement as the current position.
    if (width == width_ && height == height_) return;  // the same size keeps its place
    width_ = width;
    height_ = height;
    place_.reset();  // another size: placed afresh
    Replace();
}

namespace {

int BottomOffsetOver(double oscillatorHeight) {
    // Rounded up so that the inset never reaches into a panel by part of a pixel: a height of 50.2
    // gives 146 + 51 = 197.
    return LowerTimeframeWindow::BottomMargin + static_cast<int>(std::ceil(oscillatorHeight));
}

}  // namespace

void LowerTimeframeWindow::FitPanes(double oscillatorHeight) {
    const int offset = BottomOffsetOver(oscillatorHeight);
    // Compared in whole pixels, so a change from 50.2 to 50.7 moves nothing.
    if (offset == bottomOffset_) return;
    bottomOffset_ = offset;
    Replace();
}

void LowerTimeframeWindow::KeepClearOf(std::vector<core::rendering::ScreenRect> texts,
                                       std::vector<core::rendering::ScreenRect> givingWay) {
    // Unchanged texts end the call, so the repaint that Placed asks for does not by itself start
    // another placement.
    if (texts == keepClear_ && givingWay == givingWay_) return;
    keepClear_ = std::move(texts);
    givingWay_ = std::move(givingWay);
    Replace();
}

void LowerTimeframeWindow::SetOn(bool on) {
    on_ = on;
    Replace();
}

bool LowerTimeframeWindow::eventFilter(QObject* watched, QEvent* event) {
    // The texts of a frame of another size say nothing of the next one.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        keepClear_.clear();
        givingWay_.clear();
        Replace();
    }
    // False lets the parent handle its own event as usual.
    return false;
}

std::optional<core::rendering::ScreenRect> LowerTimeframeWindow::TradingLabelsGiveWayTo() const {
    // A pending place comes before the current one, since the labels have to clear the target
    // before the inset moves there.
    if (comingTo_) return comingTo_;
    if (!place_ || isHidden()) return std::nullopt;
    const QRect r = geometry();
    return core::rendering::ScreenRect{static_cast<double>(r.x()), static_cast<double>(r.y()),
                                       static_cast<double>(r.width()), static_cast<double>(r.height())};
}

// A layer of 1000 by 600 with offset 146 gives x 8, y 152, width 908 and height 302, so the foot
// is at 454. A small layer can give negative sizes, which ClearAbove turns away by its minimums.
core::rendering::ScreenRect LowerTimeframeWindow::Room(double layerWidth, double layerHeight, int bottomOffset) {
    const double bottom = layerHeight - bottomOffset;
    return {static_cast<double>(LeftMargin), static_cast<double>(TopClearance), layerWidth - RightMargin - LeftMargin,
            bottom - TopClearance};
}

// Takes the panel height as an argument instead of using bottomOffset_, so it can answer for a
// layout that FitPanes has not yet been given. With that same layer, no panels and an inset 220
// high, the answer is 454 - 220 = 234, less the gap.
std::optional<double> LowerTimeframeWindow::ClearAbove(double layerWidth, double layerHeight,
                                                       double oscillatorHeight) const {
    if (!on_) return std::nullopt;
    const core::rendering::ScreenRect room = Room(layerWidth, layerHeight, BottomOffsetOver(oscillatorHeight));
    const double height = std::min<double>(height_, room.Height);
    if (std::min<double>(width_, room.Width) < MinShownWidth || height < MinShownHeight) return std::nullopt;
    return room.Bottom() - height - core::rendering::InsetPlacement::Gap;
}

void LowerTimeframeWindow::Replace() {
    using core::rendering::InsetPlacement;
    // Without a parent, or while off, the place stays empty and the code below runs through to
    // hiding.
    const QWidget* layer = parentWidget();
    std::optional<InsetPlacement::Place> place;
    bool home = false;
    if (on_ && layer) {
        const core::rendering::ScreenRect room = Room(layer->width(), layer->height(), bottomOffset_);
        place = InsetPlacement::Choose(room, width_, height_, MinShownWidth, MinShownHeight, keepClear_, place_,
                                       static_cast<double>(CrowdedTopClearance), givingWay_);
        // Home is measured against the size the room allows, so an inset cut down by a small layer
        // still counts as home.
        home = place && place->Right && place->Rect.Bottom() == room.Bottom() &&
               place->Rect.Width == std::min<double>(width_, room.Width) &&
               place->Rect.Height == std::min<double>(height_, room.Height);
    }
    // A place the trading labels must give way to first: the main chart paints them left of it, and
    // it moves there once they are, so that no frame shows it over them.
    bool ready = false;
    // The same target chosen again means the wait goes on. GivenWay is set here so that the test
    // below still holds it back until no label overlaps.
    if (place && comingTo_ && place->Rect == *comingTo_) {
        place->GivenWay = true;
        ready = std::none_of(givingWay_.begin(), givingWay_.end(), [&](const core::rendering::ScreenRect& text) {
            return core::rendering::FrameLabels::Intersect(text, place->Rect);
        });
    }
    // An inset already lying at this rectangle does not wait, since there is no move to hold back.
    if (place && place->GivenWay && !ready && !(place_ && place_->Rect == place->Rect)) {
        // Signalled once per target; repeating it for each frame of the wait would ask for repaint
        // after repaint. The early return leaves the old place on screen.
        if (comingTo_ != place->Rect) {
            comingTo_ = place->Rect;
            Q_EMIT Placed();  // the main chart paints the labels anew
        }
        return;
    }
    comingTo_.reset();
    // Worked out before place_ and the visibility change. The middle test is true when the two
    // disagree: hidden with a place, or shown without one.
    const bool changed = place != place_ || isHidden() == place.has_value() || home != atHome_;
    place_ = place;
    atHome_ = home;
    if (!place) {
        if (!isHidden()) hide();
    } else {
        // Whole pixels inside the place.
        const core::rendering::ScreenRect& r = place->Rect;
        // Near edges round up and far edges down: from 10.4 to 370.4 becomes 11 to 370, a width of
        // 359 that stays inside.
        const int left = static_cast<int>(std::ceil(r.X)), top = static_cast<int>(std::ceil(r.Y));
        const int width = static_cast<int>(std::floor(r.Right())) - left;
        const int height = static_cast<int>(std::floor(r.Bottom())) - top;
        if (geometry() != QRect(left, top, width, height)) {
            setGeometry(left, top, width, height);
            // Inside the 1-px border; the chart is wider than that, so its price axis is clipped away.
            clip_->setGeometry(1, 1, width - 2, height - 2);
            // For a width of 360 the clip is 358 and the chart 436, leaving the last 78 pixels
            // outside the clip.
            chart_->setGeometry(0, 0, width - 2 + HiddenAxisWidth, height - 2);
        }
        if (isHidden()) show();
    }
    // Emitted last, so a receiver that asks for the geometry or AtHome gets the new values.
    if (changed) Q_EMIT Placed();
}

}  // namespace vc::app::chart
