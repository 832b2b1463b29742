// Price lines tied to the market and to the user's orders: bid, ask and last trade, the trading
// lines with their labels, close buttons and chips, and the bar timer.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QPainter>
#include <QPainterPath>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"
#include "Core/Indicators/Classic/BarTimer.h"
#include "Core/Rendering/BarTimerBadge.h"
#include "Core/Rendering/TradingLineGeometry.h"

namespace vc::app::chart {

using core::brokers::TradingChip;
using core::brokers::TradingLine;
using core::indicators::BarTimer;
using core::rendering::BarTimerBadge;
using core::rendering::FootprintLayout;
using core::rendering::ScreenRect;
using core::rendering::TradingLineGeometry;
using strokes::Edges;

namespace {

// Draws the horizontal lines of the market and of the user's orders, and the bar timer. Bid, ask
// and last price share DrawQuoteLine. Trading lines take all their positions from
// TradingLineGeometry, which PlaceFixedTexts also uses to register the same boxes in labels_, so
// both must pass it the same inputs. The timer works in two steps: PlaceBarTimer looks for a free
// place among the labels registered so far and stores it in plan_.Timer, then DrawBarTimer paints
// that plan with the font the first step left in timerFont_.
QRectF RectOf(const ScreenRect& r) { return QRectF(r.X, r.Y, r.Width, r.Height); }

// Fills a rounded rectangle, antialiased.
void FillRounded(QPainter& canvas, const QRectF& rect, double radius, const QColor& colour) {
    // Saving and restoring the painter confines the antialiasing hint to this shape.
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    canvas.fillPath(path, colour);
    canvas.restore();
}

}  // namespace

void FootprintRenderer::DrawQuoteLines(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                       const FootprintLayout& layout) {
    // The 0 only fills the argument when there is no quote; the flag before it stops
    // DrawQuoteLine, so a missing bid or ask is never drawn at price 0.
    DrawQuoteLine(canvas, snapshot.Bid.has_value(), palette::WithAlpha(palette::Up, 110), snapshot.Bid.value_or(0), layout);
    DrawQuoteLine(canvas, snapshot.Ask.has_value(), palette::WithAlpha(palette::Down, 110), snapshot.Ask.value_or(0),
                  layout);
}

void FootprintRenderer::DrawQuoteLine(QPainter& canvas, bool hasValue, const QColor& color, double price,
                                      const FootprintLayout& layout) {
    if (!hasValue) return;
    // Runs through the middle of the price's row: a row top of 100 with a height of 8 gives 104.
    const double y = layout.PriceToTop(price) + layout.RowHeight * 0.5;
    canvas.setPen(strokes::Solid(color));
    canvas.drawLine(QPointF(0, y), QPointF(layout.AxisLeft, y));
}

void FootprintRenderer::DrawLastPriceLine(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                          const FootprintLayout& layout) {
    DrawQuoteLine(canvas, snapshot.LastPrice.has_value(), palette::WithAlpha(palette::PointOfControl, 140),
                  snapshot.LastPrice.value_or(0), layout);
}

void FootprintRenderer::DrawTradingLines(QPainter& canvas, const core::rendering::TradingOverlay& overlay,
                                         const std::optional<ScreenRect>& legend, const std::optional<ScreenRect>& inset,
                                         const FootprintLayout& layout) {
    if (!overlay.Lines) return;
    const double axisLeft = layout.AxisLeft;
    const auto& lines = *overlay.Lines;
    using Shows = TradingLineGeometry::Placed::Shows;
    // Reads newest_, so PlaceNewestCandle must already have run for this frame. These arguments
    // and those of Place below mirror the calls in PlaceFixedTexts; changing them in one place
    // only would paint labels away from their registered boxes, where the chart takes clicks.
    const std::vector<ScreenRect> giveWayTo = TradingLineGeometry::GiveWayTo(newest_.InPlot(), inset, axisLeft);
    const std::vector<TradingLineGeometry::Placed> placed = TradingLineGeometry::Place(lines, layout, giveWayTo, core::rendering::OptionalSpan(legend));
    // The lines first, then the labels over all of them: a stacked label may cross another line.
    for (const TradingLineGeometry::Placed& at : placed) {
        // Index points back into the vector given to Place, so both loops must read that same
        // vector.
        const TradingLine& line = lines[at.Index];
        const QColor colour = ColorOf(line.Color);
        canvas.setPen(line.Dashed ? strokes::Dashed(colour, 1.5) : strokes::Solid(colour, 2));
        canvas.drawLine(QPointF(0, at.LineY), QPointF(axisLeft, at.LineY));
    }
    for (const TradingLineGeometry::Placed& at : placed) {
        const TradingLine& line = lines[at.Index];
        const QColor colour = ColorOf(line.Color);
        // A line whose price is off the plot gets only a triangle at the edge: no label, close
        // button or chips.
        if (at.What == Shows::MarkerAbove || at.What == Shows::MarkerBelow) {
            DrawEdgeMarker(canvas, TradingLineGeometry::MarkerBox(at), at.What == Shows::MarkerAbove, colour);
            continue;
        }
        // Other placements show no label, though the first loop has already drawn their line.
        if (at.What != Shows::Label) continue;
        const ScreenRect label = TradingLineGeometry::LabelBox(line, at);
        // A label moved off its line is tied to it in the gap after it, a dot where it meets the line.
        if (std::fabs(at.LabelY - at.LineY) >= 1) {
            // Halfway across the gap between the label and the right limit of its placement: 600
            // and 612 give 606.
            const double x = (label.Right() + at.Right) * 0.5;
            canvas.setPen(strokes::Solid(colour, 2));
            canvas.drawLine(QPointF(x, at.LabelY), QPointF(x, at.LineY));
            canvas.save();
            canvas.setRenderHint(QPainter::Antialiasing, true);
            canvas.setPen(Qt::NoPen);
            canvas.setBrush(colour);
            canvas.drawEllipse(QPointF(x, at.LineY), 3, 3);
            canvas.restore();
        }
        FillRounded(canvas, RectOf(label), 3, strokes::WithAlpha(colour, 235));
        canvas.setPen(QColor::fromRgba(palette::White));
        // The fallback font takes over the whole text when font13_ does not cover it, so one label
        // never mixes two fonts.
        const std::string text = TradingLineGeometry::Text(line, at);
        (font13_.Covers(text) ? font13_ : FallbackFont(text, 13))
            .Draw(canvas, text, label.X + 9, label.Y + label.Height * 0.5 + 4.5);
        // The button and the chips come after the label's fill, which would otherwise hide
        // whatever overlaps it.
        if (line.Closable) DrawCloseButton(canvas, label, TradingLineGeometry::CloseBox(label));
        for (const auto& [chip, box] : TradingLineGeometry::ChipBoxes(line, at))
            DrawChip(canvas, chip, box);
    }
    // The loops leave the pen in a line's, label's or chip's colour; this hands the painter on
    // with the ordinary text pen.
    canvas.setPen(pens_.Text);
}

void FootprintRenderer::DrawEdgeMarker(QPainter& canvas, const ScreenRect& box, bool up, const QColor& colour) {
    QPainterPath triangle;
    // Screen y grows downwards, so an upward tip is at box.Y. A box from 4 to 12 has its tip at 4
    // when pointing up and at 12 when pointing down.
    const double tip = up ? box.Y : box.Bottom(), base = up ? box.Bottom() : box.Y;
    triangle.moveTo(box.X, base);
    triangle.lineTo(box.X + box.Width * 0.5, tip);
    triangle.lineTo(box.Right(), base);
    triangle.closeSubpath();
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.fillPath(triangle, colour);
    canvas.restore();
}

void FootprintRenderer::DrawChip(QPainter& canvas, const TradingChip& chip, const ScreenRect& rect) {
    const QColor colour = ColorOf(chip.Color);
    QPainterPath path;
    path.addRoundedRect(RectOf(rect), 3, 3);
    canvas.fillPath(path, strokes::WithAlpha(colour, 28));
    canvas.strokePath(path, strokes::Dashed(colour));
    canvas.setPen(colour);
    // The text baseline lies 4.5 px below the chip's middle, which centres the letters by eye: a
    // chip at 100 with a height of 20 has its baseline at 114.5.
    font13_.Draw(canvas, chip.Leg, rect.X + rect.Width * 0.5, rect.Y + rect.Height * 0.5 + 4.5,
                 ChartFont::Align::Center);
}

void FootprintRenderer::DrawCloseButton(QPainter& canvas, const ScreenRect& labelRect, const ScreenRect& closeRect) {
    // The square leaves at least 2 px of the label above and below it and never exceeds 18 px: a
    // label 20 high gives 16, one 24 high gives 18. Its height and vertical centre come from the
    // label, its horizontal centre from closeRect.
    const double s = std::min(18.0, labelRect.Height - 4);
    const double top = labelRect.Y + labelRect.Height * 0.5 - s * 0.5;
    const double left = closeRect.X + (closeRect.Width - s) * 0.5;
    FillRounded(canvas, QRectF(left, top, s, s), 3, QColor::fromRgba(palette::CloseButtonShade));
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(strokes::Solid(QColor::fromRgba(palette::White), 1.6));
    // The cross keeps 30% of the side free at each edge: in a square of 16, d is 4.8 and the
    // strokes span 6.4 px.
    const double d = 0.3 * s;
    canvas.drawLine(QPointF(left + d, top + d), QPointF(left + s - d, top + s - d));
    canvas.drawLine(QPointF(left + s - d, top + d), QPointF(left + d, top + s - d));
    canvas.restore();
}

void FootprintRenderer::PlaceBarTimer(const core::chart::ChartSnapshot& snapshot,
                                      const core::indicators::BarTimerSettings& settings, bool notLive,
                                      const FootprintLayout& layout, double now, double controlBottom) {
    // Without a candle there is no open time to count from, and plan_.Timer is left untouched.
    if (snapshot.Candles.Count() == 0) return;
    const auto& timeframe = snapshot.Timeframe;
    const double open = snapshot.Candles[snapshot.Candles.Count() - 1].OpenTime();
    TimerPlan timer;
    // Without live data these values stay: a full bar length left, dashes for the text and the
    // default for Warning.
    timer.SecondsLeft = timeframe.Seconds;
    timer.Length = timeframe.Seconds;
    timer.Text = "--:--";
    if (!notLive) {
        timer.SecondsLeft = BarTimer::SecondsLeft(timeframe, open, now);
        timer.Length = BarTimer::Length(timeframe, open, now);
        timer.Warning = BarTimer::IsWarning(settings, timer.SecondsLeft);
        timer.Text = BarTimer::Format(timer.SecondsLeft);
    }
    // Places are measured with this font, and the call also leaves it in timerFont_ for
    // DrawBarTimer.
    const ChartFont& font = TimerFont(BarTimerBadge::FontSize(layout));
    const auto place = [&](float bottomInset) {
        return BarTimerBadge::Place(font.Width(timer.Text), font.Ascent(), font.Descent(), settings.ShowProgress,
                                    bottomInset, controlBottom, layout);
    };
    const auto rectOf = [](const BarTimerBadge& b) { return ScreenRect{b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top}; };
    // Raised over the lower-timeframe inset, it gives way to the texts there (a trading label just
    // above the inset) and takes its own place in the volume panel. In either place it gives way to
    // the newest candle, its volume bar and the last price by moving left of them. (The plot's own
    // labels are placed after it.)
    const auto leftOfNewest = [&](const BarTimerBadge& badge) -> std::optional<BarTimerBadge> {
        // Finds the leftmost edge among the in-sight labels the badge would cover; covering two
        // that start at 700 and 680, it must end MinLabelGap before 680. There is no result when
        // it covers none of them or would leave the plot on the left. The moved badge may still
        // meet other labels, which the search below checks.
        std::optional<double> left;
        for (const auto& label : labels_.All())
            if (core::rendering::FrameLabels::InSight(label.What) &&
                core::rendering::FrameLabels::Intersect(label.Rect, rectOf(badge)))
                left = std::min(left.value_or(label.Rect.X), label.Rect.X);
        if (!left) return std::nullopt;
        BarTimerBadge moved = badge.EndingAt(*left - MinLabelGap);
        if (moved.Left < 0) return std::nullopt;
        return moved;
    };
    // Raised, in its own place, moved in its own place, moved while raised.
    std::vector<BarTimerBadge> places;
    // The order here is the order of preference, and the calls rely on it: back() is the badge's
    // own place just after it is pushed, and front() is the raised one whenever there is an inset.
    if (settings.BottomInset > 0) places.push_back(place(settings.BottomInset));
    places.push_back(place(0));
    if (const auto moved = leftOfNewest(places.back())) places.push_back(*moved);
    if (settings.BottomInset > 0)
        if (const auto moved = leftOfNewest(places.front())) places.push_back(*moved);
    const auto free = std::find_if(places.begin(), places.end(),
                                   [&](const BarTimerBadge& badge) { return labels_.IsFree(rectOf(badge)); });
    // With no free place the first choice is used anyway, so the timer is shown even if it
    // overlaps something. The list is never empty, because the badge's own place is always in it.
    timer.Badge = free != places.end() ? *free : places.front();
    // Registers the badge so that texts placed later can avoid it. It must come before the move
    // below, which empties the local timer.
    labels_.Add(core::rendering::FrameLabels::Kind::BarTimer, rectOf(timer.Badge), timer.Text);
    plan_.Timer = std::move(timer);
}

const ChartFont& FootprintRenderer::TimerFont(double size) {
    // The font is rebuilt only when the size changes. Rebuilding destroys the old one, so a
    // reference from an earlier call must not be kept across a call with another size.
    if (!timerFont_ || timerFont_->Size() != size) timerFont_.emplace(timerTypeface_, size);
    return *timerFont_;
}

void FootprintRenderer::DrawBarTimer(QPainter& canvas, const core::indicators::BarTimerSettings& settings,
                                     const TimerPlan& timer) {
    const BarTimerBadge& badge = timer.Badge;
    // A warning recolours the text, the border and the progress bar alike.
    const QColor textColour = ColorOf((timer.Warning ? settings.WarningColor : settings.TextColor).value_or(""));
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath box;
    box.addRoundedRect(Edges(badge.Left, badge.Top, badge.Right, badge.Bottom), 7, 7);
    canvas.fillPath(box, ColorOf(settings.BackgroundColor.value_or("")));
    canvas.strokePath(box, strokes::Solid(timer.Warning ? textColour : QColor::fromRgba(palette::Grid)));
    canvas.setPen(textColour);
    // Dereferences timerFont_ without creating it, so PlaceBarTimer must have run before.
    timerFont_->Draw(canvas, timer.Text, badge.TextX, badge.Baseline, ChartFont::Align::Center);
    if (settings.ShowProgress) {
        // The track is 3 px high and keeps 8 px from each side. For a badge from 100 to 200 it
        // runs from 108 to 192, and a progress of 0.25 ends the bar at 129.
        const double left = badge.Left + 8, right = badge.Right - 8;
        QPainterPath track;
        track.addRoundedRect(Edges(left, badge.Bottom - 6, right, badge.Bottom - 3), 1.5, 1.5);
        canvas.fillPath(track, QColor::fromRgba(palette::Grid));
        // The clamp keeps the bar inside its track even if the progress falls outside 0 to 1.
        const double p = std::clamp(BarTimer::Progress(timer.SecondsLeft, timer.Length), 0.0, 1.0);
        QPainterPath bar;
        bar.addRoundedRect(Edges(left, badge.Bottom - 6, left + p * (right - left), badge.Bottom - 3), 1.5, 1.5);
        canvas.fillPath(bar, ColorOf((timer.Warning ? settings.WarningColor : settings.ProgressColor).value_or("")));
    }
    canvas.restore();
}

}  // namespace vc::app::chart
