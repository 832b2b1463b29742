// The user's marks on the chart: the measure box, the drawings with their handles, padlocks and
// texts, the Fibonacci levels and the long and short planners with their progress.

#include <algorithm>
#include <cmath>
#include <string>

#include <boost/container/static_vector.hpp>

#include <QPaintDevice>
#include <QPainter>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"
#include "Core/Drawings/DrawingGeometry.h"
#include "Core/Drawings/DrawingKinds.h"
#include "Core/Drawings/PositionPlan.h"
#include "Core/Market/PriceMath.h"

namespace vc::app::chart {

using core::drawings::Drawing;
using core::drawings::DrawingGeometry;
using core::drawings::DrawingKind;
using core::drawings::DrawingKinds;
using core::drawings::DrawingLineStyle;
using core::drawings::PositionPlan;
using core::market::PriceMath;
using core::rendering::FootprintLayout;
using core::rendering::OverlayProjection;
using core::rendering::ScreenPoint;
using strokes::Edges;
using strokes::WithAlpha;

namespace {

constexpr QRgb MeasureUp = 0xFF3FB950u;
constexpr QRgb MeasureDown = 0xFFF85149u;
constexpr QRgb MeasureFlat = 0xFF7D8590u;
// Colours here are ARGB with the alpha byte first: 0xEB is 235 of 255, so this label background
// lets a little of the chart show through, while the entries starting with 0xFF are opaque.
constexpr QRgb MeasureLabel = 0xEB1E222Du;
constexpr QRgb MeasureSecondLine = 0xFF7D8590u;
constexpr QRgb MeasureRing = 0xFFC9D1D9u;
constexpr QRgb HandleFill = 0xFFF2CC60u;
constexpr QRgb FibConnector = 0xFF7D8590u;
constexpr QRgb TargetSide = 0xFF2EA67Au;
constexpr QRgb StopSide = 0xFFD6584Fu;

// Matches the ratio by exact floating-point equality, so a level gets its own colour just when its
// ratio is the same double as the literal here. A ratio computed to something near 0.61 drops to
// the last line and takes the light grey that 1.0 also has.
QRgb FibonacciColor(double ratio) noexcept {
    if (ratio == 0.38) return 0xFFE3B341u;
    if (ratio == 0.5) return 0xFF2EA67Au;
    if (ratio == 0.61) return 0xFF4C9AFFu;
    if (ratio == 0.79) return 0xFFA371F7u;
    if (ratio == 1.0) return 0xFFC9D1D9u;
    if (ratio == 1.68) return 0xFF2EA67Au;
    if (ratio == 2.0) return 0xFFA371F7u;
    return 0xFFC9D1D9u;
}

// A pen of the drawing's line style: dashes of 4 on 3 off, dots of 1.5 on 3 off, in pixels.
QPen StylePen(const QColor& color, double width, DrawingLineStyle style) {
    QPen pen = strokes::Solid(color, width);
    // Qt counts dash patterns in pen widths, not pixels, hence the division: at width 2 the
    // pattern is {2, 1.5}, which paints as 4 on and 3 off. The dashes therefore keep their length
    // when a selected drawing is widened. The width must not be zero.
    if (style == DrawingLineStyle::Dashed) pen.setDashPattern({4 / width, 3 / width});
    if (style == DrawingLineStyle::Dotted) pen.setDashPattern({1.5 / width, 3 / width});
    return pen;
}

std::string PriceText(double price, int decimals) { return core::common::FormatNumber(price, "F" + std::to_string(decimals)); }

}  // namespace

// Paints the measure box first, then the saved drawings, then the preview on top. The saved ones
// go through drawingsLayer_, an image that is repainted when one of its inputs changes and
// otherwise blended again as it is. Each way out ends the frame of drawingLabels_.
void FootprintRenderer::DrawDrawings(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                     const std::optional<core::drawings::DrawingsOverlay>& overlay,
                                     const FootprintLayout& layout) {
    // With no overlay or no candles there is nothing to project on, so the layer and the noted
    // texts are dropped too; otherwise they would outlive the drawings they came from.
    if (!overlay || snapshot.Candles.Count() == 0) {
        drawingsLayer_.Clear();
        drawingTexts_.clear();
        drawingLabels_.EndFrame();
        return;
    }
    const OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    const bool amountsHidden = core::common::AmountPrivacy::Hidden();
    if (overlay->Measure) DrawMeasure(canvas, *overlay->Measure, projection, layout);
    // The saved drawings' texts are among the frame's labels, also while the layer holds them.
    const auto paintSaved = [&](QPainter& painter) {
        // The list is emptied when the drawings are really painted, not once per frame. While the
        // layer holds, nothing is painted and the rectangles noted at the last painting stay
        // valid. The flag limits the noting to saved drawings, so the texts of the preview and the
        // measure box stay out.
        drawingTexts_.clear();
        noteDrawingTexts_ = true;
        DrawSavedDrawings(painter, snapshot, *overlay, amountsHidden, projection);
        noteDrawingTexts_ = false;
    };
    if (!overlay->Drawings || overlay->Drawings->empty()) {
        drawingsLayer_.Clear();
        drawingTexts_.clear();
    } else if (canvas.opacity() != 1.0 || canvas.compositionMode() != QPainter::CompositionMode_SourceOver) {
        // A translucent or other blend of one image is not that of the drawings one by one.
        drawingsLayer_.Clear();
        paintSaved(canvas);
    } else {
        // The call does more than ask: it also fills the layer's next inputs, so it has to run
        // before Begin and Finish on this path.
        if (!DrawingsLayerHolds(canvas, snapshot, *overlay, amountsHidden, projection)) {
            QPainter layer(&drawingsLayer_.Begin());
            layer.setRenderHints(canvas.renderHints());
            // The image must be painted under the same hints, transform and clip as the canvas, or
            // the blend would differ from direct painting. The transform goes first because
            // clipBoundingRect gives logical coordinates, which setClipRect reads under the
            // transform in force at that moment.
            layer.setTransform(canvas.transform());
            if (canvas.hasClipping()) layer.setClipRect(canvas.clipBoundingRect());
            paintSaved(layer);
            // Ends the painter explicitly so that it lets go of the image before Finish and Blend
            // use it; its destructor would run just after Finish.
            layer.end();
            drawingsLayer_.Finish();
        }
        drawingsLayer_.Blend(canvas);
        // Painting the drawings directly leaves the text pen on the canvas. When the layer is
        // blended their pens were set on another painter, so the same end state is set here by
        // hand.
        canvas.setPen(pens_.Text);
    }
    // Runs on each frame that gets this far, whether the drawings were repainted or not, since
    // labels_ needs the texts even when they come out of the held image.
    for (const auto& [rect, text] : drawingTexts_) labels_.Add(core::rendering::FrameLabels::Kind::Drawing, rect, text);
    // The preview goes straight to the canvas and is no input of the layer, so dragging a new
    // drawing does not force the saved ones to be repainted.
    if (overlay->Preview)
        DrawOneDrawing(canvas, *overlay->Preview, true, false, amountsHidden,
                       PriceMath::DecimalsOf(snapshot.Instrument.TickSize), layout.AxisLeft, projection, snapshot);
    drawingLabels_.EndFrame();
}

void FootprintRenderer::DrawSavedDrawings(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                          const core::drawings::DrawingsOverlay& overlay, bool amountsHidden,
                                          const OverlayProjection& projection) {
    const int decimals = PriceMath::DecimalsOf(snapshot.Instrument.TickSize);
    for (const auto& drawing : *overlay.Drawings) {
        if (!drawing) continue;
        // Handles and padlock exclude each other: a selected drawing shows handles if it is
        // unlocked, while a locked one shows its padlock whether selected or not. Both are painted
        // right after their own drawing, so a later drawing can cover them.
        const bool selected = drawing == overlay.Selected;
        DrawOneDrawing(canvas, *drawing, false, selected, amountsHidden, decimals, projection.Layout().AxisLeft,
                       projection, snapshot);
        if (selected && !drawing->Locked) DrawHandles(canvas, *drawing, projection);
        if (drawing->Locked) DrawLockMark(canvas, *drawing, projection);
    }
}

// Collects what the look of the saved drawings depends on and asks the layer whether its image
// still fits. Anything new that DrawOneDrawing, DrawHandles or DrawLockMark reads from outside the
// drawing must be added to these inputs, or the chart would go on showing an outdated image.
bool FootprintRenderer::DrawingsLayerHolds(const QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                           const core::drawings::DrawingsOverlay& overlay, bool amountsHidden,
                                           const OverlayProjection& projection) {
    DrawingsLayer::Inputs& next = drawingsLayer_.Next();
    next.Drawings = overlay.Drawings;
    next.Selected = overlay.Selected;
    next.Layout = projection.Layout();
    next.TickSize = snapshot.Instrument.TickSize;
    next.AmountsHidden = amountsHidden;
    next.Transform = canvas.transform();
    next.Clip = canvas.hasClipping() ? canvas.clipBoundingRect() : QRectF();
    next.PixelSize = QSize(canvas.device()->width(), canvas.device()->height());
    next.PixelRatio = canvas.device()->devicePixelRatioF();
    next.PointX.clear();
    next.Progress.clear();
    for (const auto& drawing : *overlay.Drawings) {
        if (!drawing) continue;
        const auto& points = drawing->PointList();
        // The candles themselves are not among the inputs. Their effect on horizontal positions is
        // caught by the projected x of each point: when new candles shift the time axis, these
        // numbers change and the layer is repainted. Heights follow from the layout.
        for (const auto& point : points) next.PointX.push_back(projection.XOfTime(point.Time));
        if (drawing->Kind != DrawingKind::Long && drawing->Kind != DrawingKind::Short) continue;
        // A planner's shaded progress also moves with the candles, without any change to its
        // points, so the computed progress is an input of its own. Other kinds have left the loop
        // body by now.
        if (const auto plan = PositionPlan::Of(*drawing))
            next.Progress.push_back(plan->ProgressIn(snapshot.Candles, points[0].Time, snapshot.Timeframe.Seconds));
    }
    // The point value only matters to the planners' amounts.
    next.PointValue = next.Progress.empty() ? 0 : snapshot.Instrument.TradeInstrument().PointValue;
    return drawingsLayer_.Holds();
}

void FootprintRenderer::DrawMeasure(QPainter& canvas, const core::drawings::MeasureView& measure,
                                    const OverlayProjection& projection, const FootprintLayout& layout) {
    const ScreenPoint a = DrawingGeometry::ToScreen(measure.Origin, projection);
    const ScreenPoint b = DrawingGeometry::ToScreen(measure.Current, projection);
    const QColor color = QColor::fromRgba(measure.Result.Ticks > 0   ? MeasureUp
                                          : measure.Result.Ticks < 0 ? MeasureDown
                                                                     : MeasureFlat);
    // Each side is at least one pixel, so a measure along a single price still shows a band: from
    // (100, 50) to (160, 50) it fills 60 by 1. The min and fabs calls let the user drag in any
    // direction.
    strokes::FillTranslucent(canvas,
                             QRectF(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(1.0, std::fabs(b.X - a.X)),
                                    std::max(1.0, std::fabs(b.Y - a.Y))),
                             WithAlpha(color, 22));
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(strokes::Dashed(color, 2));
    canvas.drawLine(QPointF(a.X, a.Y), QPointF(b.X, b.Y));
    for (const ScreenPoint& p : {a, b}) {
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(color);
        canvas.drawEllipse(QPointF(p.X, p.Y), 5, 5);
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(strokes::Solid(QColor::fromRgba(MeasureRing), 1.5));
        canvas.drawEllipse(QPointF(p.X, p.Y), 5, 5);
    }
    canvas.setRenderHint(QPainter::Antialiasing, false);

    std::string line1 = measure.Result.TicksText() + "  ·  " + measure.Result.DollarsText();
    // The percentage can be empty; its separator is added along with it, so the line does not end
    // in a lone dot.
    if (const std::string percent = measure.Result.PercentText(); !percent.empty()) line1 += "  ·  " + percent;
    const std::string line2 = measure.Result.DetailText();
    const double w = std::max(font11_.Width(line1), font11_.Width(line2)) + 16;
    // The label sits to the right of the current point and is pushed back inside the plot. With
    // the axis at 800, a width of 200 and the point at 700, it starts at 600 instead of 714. The
    // inner max keeps the upper bound from falling below zero, as std::clamp requires ordered
    // bounds; a label wider than the plot starts at 0.
    const double bx = std::clamp(b.X + 14, 0.0, std::max(0.0, layout.AxisLeft - w));
    // The box is 38 high and the bound keeps 40 free, which leaves two pixels below it: in a plot
    // 500 high, a point at 490 puts the top at 460 and the bottom at 498.
    const double by = std::clamp(b.Y - 18, 0.0, std::max(0.0, layout.PlotHeight - 40));
    canvas.fillRect(Edges(bx, by, bx + w, by + 38), QColor::fromRgba(MeasureLabel));
    canvas.setPen(color);
    drawingLabels_.Draw(canvas, line1, bx + 8, by + 15);
    canvas.setPen(QColor::fromRgba(MeasureSecondLine));
    drawingLabels_.Draw(canvas, line2, bx + 8, by + 31);
    canvas.setPen(pens_.Text);
}

// Projects the points once and hands them to the painter of the kind. Each kind checks that it has
// the points it needs, so a drawing with too few of them draws no shape. The text comes last,
// above the shape, and the pen ends as the text pen in every case that draws.
void FootprintRenderer::DrawOneDrawing(QPainter& canvas, const Drawing& drawing, bool isPreview, bool isSelected,
                                       bool amountsHidden, int decimals, double axisLeft, const OverlayProjection& projection,
                                       const core::chart::ChartSnapshot& snapshot) {
    const auto& points = drawing.PointList();
    if (points.empty()) return;
    // The vector has room for three points and no more, so the loop's bound of 3 must change
    // together with its capacity. Further points of a drawing are ignored here.
    boost::container::static_vector<ScreenPoint, 3> s;
    for (std::size_t i = 0; i < points.size() && i < 3; ++i) s.push_back(DrawingGeometry::ToScreen(points[i], projection));
    const QColor color = WithAlpha(ColorOf(drawing.Style.Color), isPreview ? 150 : 255);
    const double lineWidth = drawing.Style.Width + (isSelected ? 1.5 : 0);
    const QPen pen = StylePen(color, lineWidth, drawing.Style.LineStyle);
    const auto line = [&](double x1, double y1, double x2, double y2) {
        canvas.setRenderHint(QPainter::Antialiasing, true);
        canvas.setPen(pen);
        canvas.drawLine(QPointF(x1, y1), QPointF(x2, y2));
        canvas.setRenderHint(QPainter::Antialiasing, false);
    };
    switch (drawing.Kind) {
        case DrawingKind::HorizontalLine: line(0, s[0].Y, axisLeft, s[0].Y); break;
        case DrawingKind::HorizontalRay: line(s[0].X, s[0].Y, axisLeft, s[0].Y); break;
        case DrawingKind::TrendLine:
            if (s.size() >= 2) line(s[0].X, s[0].Y, s[1].X, s[1].Y);
            break;
        case DrawingKind::FibRetracement:
        case DrawingKind::FibExtension:
            if (s.size() >= 2) DrawFibonacci(canvas, drawing, s, isPreview, decimals, axisLeft, lineWidth, projection);
            break;
        case DrawingKind::Rectangle:
            if (s.size() >= 2) {
                // The two corners may have been placed in any order, so they are sorted into left,
                // top, right and bottom before the box is built.
                const QRectF box = Edges(std::min(s[0].X, s[1].X), std::min(s[0].Y, s[1].Y), std::max(s[0].X, s[1].X),
                                         std::max(s[0].Y, s[1].Y));
                strokes::FillTranslucent(canvas, box, WithAlpha(color, 45));
                canvas.setPen(pen);
                canvas.setBrush(Qt::NoBrush);
                canvas.drawRect(box);
            }
            break;
        case DrawingKind::Long:
        case DrawingKind::Short:
            if (s.size() >= 2)
                DrawPosition(canvas, drawing, s, isPreview, amountsHidden, decimals, lineWidth, snapshot, projection);
            break;
    }
    canvas.setPen(pens_.Text);
    if (!drawing.Text.empty() && drawing.SupportsText()) DrawDrawingText(canvas, drawing, s, axisLeft);
}

void FootprintRenderer::DrawHandles(QPainter& canvas, const Drawing& drawing, const OverlayProjection& projection) {
    const FootprintLayout& layout = projection.Layout();
    for (const auto& point : drawing.PointList()) {
        const double x = projection.XOfTime(point.Time);
        // Handles sit at the middle of the price's row, and each is a square of 8 pixels centred
        // on its point. The dark border keeps it visible on top of a line of a similar colour.
        const double y = DrawingGeometry::RowMiddle(point.Price, layout);
        const QRectF square = Edges(x - 4, y - 4, x + 4, y + 4);
        canvas.fillRect(square, QColor::fromRgba(HandleFill));
        canvas.setPen(strokes::Solid(QColor::fromRgba(palette::Background)));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(square);
    }
    canvas.setPen(pens_.Text);
}

void FootprintRenderer::DrawLockMark(QPainter& canvas, const Drawing& drawing, const OverlayProjection& projection) {
    const auto& points = drawing.PointList();
    if (points.empty()) return;
    const ScreenPoint p = DrawingGeometry::ToScreen(points[0], projection);
    // The padlock stands 6 pixels right of the first point and 16 above it. Its body ends at ey +
    // 11, which leaves 5 pixels between it and the point's height.
    const double ex = p.X + 6, ey = p.Y - 16;
    const QColor gold = QColor::fromRgba(HandleFill);
    canvas.setPen(strokes::Solid(gold));
    canvas.setBrush(Qt::NoBrush);
    // Qt measures arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
    // 180 * 16 is half a turn over the top.
    canvas.drawArc(Edges(ex + 2, ey, ex + 8, ey + 7), 0, 180 * 16);  // the shackle: upper half
    canvas.fillRect(Edges(ex, ey + 4, ex + 10, ey + 11), gold);
    canvas.setPen(pens_.Text);
}

// Reads the points by position: entry, stop, then target. The caller must pass at least two.
// Nothing here asks whether the plan is long or short, as the zones follow from where stop and
// target lie relative to the entry.
void FootprintRenderer::DrawPosition(QPainter& canvas, const Drawing& drawing, std::span<const ScreenPoint> p,
                                     bool isPreview, bool amountsHidden, int decimals, double lineWidth,
                                     const core::chart::ChartSnapshot& snapshot, const OverlayProjection& projection) {
    const double left = p[0].X, entryY = p[0].Y;
    // A planner whose second point is close to the entry, or to its left, still gets the minimum
    // width, so its zones and labels have room.
    const double right = std::max(p[1].X, left + DrawingGeometry::MinPositionWidth);
    const double tickSize = snapshot.Instrument.TickSize;
    const double pointValue = snapshot.Instrument.TradeInstrument().PointValue;
    const int zoneAlpha = isPreview ? 35 : 60;
    const auto& points = drawing.PointList();

    const auto covered = [&](QRgb rgb, double price) {
        const double y = projection.YOfPrice(price);
        strokes::FillTranslucent(canvas, Edges(left, std::min(entryY, y), right, std::max(entryY, y)),
                                 WithAlpha(QColor::fromRgba(rgb), 110));
    };
    // Shades from the entry to the given height and writes the label on the entry's side of the
    // edge, inside the zone. With the entry at 200, an edge at 260 gets its baseline at 256, and
    // one at 140 gets it at 152.
    const auto zone = [&](QRgb rgb, const std::string& text, double y) {
        const QColor color = QColor::fromRgba(rgb);
        strokes::FillTranslucent(canvas, Edges(left, std::min(entryY, y), right, std::max(entryY, y)),
                                 WithAlpha(color, zoneAlpha));
        canvas.setPen(strokes::Solid(WithAlpha(color, isPreview ? 150 : 255)));
        strokes::HorizontalHairline(canvas, left, right, y);
        canvas.setPen(pens_.Text);
        DrawDrawingLabel(canvas, text, left + 6, y > entryY ? y - 4 : y + 12);
    };
    const auto dollars = [&](int sign, double distance) -> std::string {
        // The mask replaces the whole amount with its sign. Ticks and prices stay readable, as
        // they do not pass through here.
        if (amountsHidden) return core::common::AmountPrivacy::Mask;
        return std::string(sign < 0 ? "-$" : "+$") + core::common::FormatNumber(distance * pointValue, "0.##");
    };

    const auto plan = PositionPlan::Of(drawing);
    // The progress is shaded before the zones, so their edges and labels stay on top. A preview
    // skips it, and so does a drawing that yields no plan.
    if (!isPreview && plan) {
        const auto progress = plan->ProgressIn(snapshot.Candles, points[0].Time, snapshot.Timeframe.Seconds);
        covered(TargetSide, progress.FavorablePrice);
        covered(StopSide, progress.AdversePrice);
    }

    const double entry = points[0].Price, stop = points[1].Price;
    const double distance = std::fabs(entry - stop);
    // Rounding takes out floating-point noise: 0.3 / 0.1 gives slightly less than 3, and
    // truncation would report 2 ticks. Saturating comes before the integer is used because
    // converting an out-of-range double to an integer is undefined in C++.
    const std::int64_t ticks = core::common::SaturateToInt64(core::common::RoundHalfEven(distance / tickSize));
    zone(StopSide, "Stop " + PriceText(stop, decimals) + "  -" + std::to_string(ticks) + " ticks  " + dollars(-1, distance),
         p[1].Y);

    // The stop above is taken from the points alone, so it shows even without a plan. The target
    // needs a third point and a plan, and the ratio is left out of the label when the plan has
    // none.
    if (p.size() >= 3 && plan) {
        std::string rr;
        if (const auto ratio = plan->RewardToRisk())
            rr = "  R:R " + core::common::FormatNumber(*ratio, "0.0#", core::common::NumberCulture::Spanish);
        const std::int64_t rewardTicks =
            core::common::SaturateToInt64(core::common::RoundHalfEven(plan->RewardPoints() / tickSize));
        zone(TargetSide,
             "Objetivo " + PriceText(plan->Target, decimals) + "  +" + std::to_string(rewardTicks) + " ticks  " +
                 dollars(1, plan->RewardPoints()) + rr,
             p[2].Y);
    }

    canvas.setPen(StylePen(WithAlpha(ColorOf(drawing.Style.Color), isPreview ? 150 : 255), lineWidth,
                           drawing.Style.LineStyle));
    canvas.drawLine(QPointF(left, entryY), QPointF(right, entryY));
    canvas.setPen(pens_.Text);
}

void FootprintRenderer::DrawFibonacci(QPainter& canvas, const Drawing& drawing, std::span<const ScreenPoint> p,
                                      bool isPreview, int decimals, double axisLeft, double lineWidth,
                                      const OverlayProjection& projection) {
    canvas.setPen(strokes::Dashed(QColor::fromRgba(FibConnector)));
    for (std::size_t i = 1; i < p.size(); ++i) canvas.drawLine(QPointF(p[i - 1].X, p[i - 1].Y), QPointF(p[i].X, p[i].Y));
    // No span means no levels: the dashed connector between the points is then all that is drawn.
    const auto span = DrawingGeometry::FibonacciSpan(drawing, p, axisLeft);
    if (!span) {
        canvas.setPen(pens_.Text);
        return;
    }
    // Levels are thinner than the drawing's own width but at least one pixel: a width of 3 gives
    // 2, and a width of 1 stays 1.
    const double levelWidth = std::max(1.0, lineWidth * 2 / 3);
    for (const auto& level : DrawingKinds::FibonacciLevels(drawing.Kind, drawing.PointList())) {
        const QColor color = WithAlpha(QColor::fromRgba(FibonacciColor(level.Ratio)), isPreview ? 150 : 255);
        const double y = DrawingGeometry::RowMiddle(level.Price, projection.Layout());
        canvas.setPen(StylePen(color, levelWidth, drawing.Style.LineStyle));
        strokes::HorizontalHairline(canvas, span->first, span->second, y);
        // The label needs a plain pen of the same colour, because the one set for the line carries
        // the dash pattern and the level width.
        canvas.setPen(color);
        DrawDrawingLabel(canvas,
                     core::common::FormatNumber(level.Ratio, "0.##", core::common::NumberCulture::Spanish) + "  (" +
                         PriceText(level.Price, decimals) + ")",
                     span->first + 4, y - 3);
    }
    canvas.setPen(pens_.Text);
}

void FootprintRenderer::DrawDrawingText(QPainter& canvas, const Drawing& drawing, std::span<const ScreenPoint> p,
                                        double axisLeft) {
    canvas.setPen(ColorOf(drawing.Style.TextColor));
    if (drawing.Kind == DrawingKind::Rectangle) {
        if (p.size() >= 2)
            DrawDrawingLabel(canvas, drawing.Text, std::max(p[0].X, p[1].X) - 6, (p[0].Y + p[1].Y) * 0.5 + 4.5,
                         ChartFont::Align::Right);
    } else if (drawing.Kind == DrawingKind::TrendLine && p.size() >= 2) {
        // The text belongs to the end further right, whichever was placed first. If that end lies
        // beyond the price axis, the axis takes its place: with an end at 900 and the axis at 800,
        // the text stops at 794.
        const ScreenPoint& end = p[1].X > p[0].X ? p[1] : p[0];
        DrawDrawingLabel(canvas, drawing.Text, std::min(end.X, axisLeft) - 6, end.Y - 4, ChartFont::Align::Right);
    } else {
        // Horizontal lines and rays, and whatever else reaches this branch, get their text against
        // the price axis, just above the height of the first point.
        DrawDrawingLabel(canvas, drawing.Text, axisLeft - 6, p[0].Y - 4, ChartFont::Align::Right);
    }
    canvas.setPen(pens_.Text);
}

void FootprintRenderer::DrawDrawingLabel(QPainter& canvas, std::string_view text, double x, double baseline,
                                         ChartFont::Align align) {
    drawingLabels_.Draw(canvas, text, x, baseline, align);
    if (!noteDrawingTexts_) return;
    // The part the plot's clip shows.
    const core::rendering::ScreenRect box = font11_.Box(text, x, baseline, align);
    // Intersects the text's box with the plot: a box from 780 to 840 in a plot ending at 800 is
    // noted as 20 wide. A text wholly outside has no positive width or height left and is not
    // noted, so it reserves no room among the labels.
    const double left = std::max(box.X, plotArea_.X), top = std::max(box.Y, plotArea_.Y);
    const double right = std::min(box.Right(), plotArea_.Right()), bottom = std::min(box.Bottom(), plotArea_.Bottom());
    if (right > left && bottom > top) drawingTexts_.emplace_back(core::rendering::ScreenRect{left, top, right - left, bottom - top}, text);
}

}  // namespace vc::app::chart
