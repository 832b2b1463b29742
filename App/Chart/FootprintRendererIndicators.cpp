// What the chart's indicators return for the price plot: zones, volume histograms, line segments
// and markers.

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPainter>
#include <QPainterPath>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"

namespace vc::app::chart {

using core::indicators::Histogram;
using core::indicators::Marker;
using core::indicators::Overlay;
using core::indicators::Segment;
using core::indicators::Zone;
using core::rendering::FootprintLayout;
using core::rendering::OverlayProjection;
using strokes::Edges;

// Paints what the indicators return onto the price plot. One OverlayProjection, built from the
// snapshot's candles, the layout and the timeframe's length, turns times into x and prices into y
// for the whole call. For each overlay the closed part is painted before the live part, and within
// a part zones come first, then histograms, segments and markers, so later shapes lie on top. The
// drawer of each of these shapes first drops what falls outside the visible time. Texts ask
// labels_ for room through PlacePlotText, so the fixed texts must be registered there before this
// runs.
void FootprintRenderer::DrawIndicatorOverlays(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                              const std::vector<core::indicators::IndicatorOverlay>& overlays,
                                              const FootprintLayout& layout) {
    if (overlays.empty() || snapshot.Candles.Count() == 0) return;
    const OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    for (const auto& overlay : overlays) {
        DrawOverlay(canvas, overlay.Closed, projection);
        DrawOverlay(canvas, overlay.Live, projection);
    }
}

void FootprintRenderer::DrawOverlay(QPainter& canvas, const Overlay& overlay, const OverlayProjection& projection) {
    if (overlay.IsEmpty()) return;
    for (const Zone& zone : overlay.Zones()) DrawZone(canvas, zone, projection);
    for (const Histogram& histogram : overlay.Histograms()) DrawHistogram(canvas, histogram, projection);
    for (const Segment& segment : overlay.Segments()) DrawSegment(canvas, segment, projection);
    for (const Marker& marker : overlay.Markers()) DrawMarker(canvas, marker, projection);
}

void FootprintRenderer::DrawZone(QPainter& canvas, const Zone& zone, const OverlayProjection& projection) {
    const FootprintLayout& layout = projection.Layout();
    // A zone without an end time is still open: it counts as reaching infinitely far for the
    // visibility test and is drawn up to the price axis.
    if (projection.IsOutsideVisibleTime(zone.StartTime, zone.EndTime.value_or(std::numeric_limits<double>::infinity())))
        return;
    // Starts half a candle body before the start time's x, so the first candle's body is covered:
    // at x 100 with a body of 12, the zone begins at 94.
    const double x1 = projection.XOfTime(zone.StartTime) - layout.BodyWidth * 0.5;
    const double x2 = zone.EndTime ? projection.XOfTime(*zone.EndTime) : layout.AxisLeft;
    if (x2 < 0 || x1 > layout.AxisLeft) return;
    const double y1 = layout.PriceToTop(zone.Top);
    // PriceToTop gives the upper edge of a price's row, so one row height is added to cover the
    // bottom row too. With rows of 6, tops at 40 and 58 give a zone from 40 to 64, and a zone of a
    // single price is still one row high.
    const double y2 = layout.PriceToTop(zone.Bottom) + layout.RowHeight;
    const QRectF rect = Edges(x1, y1, x2, y2);
    canvas.fillRect(rect, ColorOf(zone.FillColor));
    const QColor border = ColorOf(zone.BorderColor);
    canvas.setPen(strokes::Solid(border));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(rect);
    // Zones under 10 px high get no label. Clamping x1 to 0 keeps the label readable when the zone
    // begins left of the plot, and the text takes the border's colour at full opacity, however
    // faint the border is.
    if (!zone.Label.empty() && y2 - y1 >= 10) {
        const double lx = std::max(x1, 0.0) + 4, ly = (y1 + y2) * 0.5 + 4;
        if (PlacePlotText(font11_.Box(zone.Label, lx, ly), zone.Label)) {
            canvas.setPen(strokes::WithAlpha(border, 0xFF));
            font11_.Draw(canvas, zone.Label, lx, ly);
        }
    }
}

void FootprintRenderer::DrawHistogram(QPainter& canvas, const Histogram& histogram,
                                      const OverlayProjection& projection) {
    const FootprintLayout& layout = projection.Layout();
    if (!histogram.Bars || histogram.Bars->empty() ||
        projection.IsOutsideVisibleTime(histogram.StartTime, histogram.EndTime))
        return;
    const double x1 = projection.XOfTime(histogram.StartTime) - layout.BodyWidth * 0.5;
    const double x2 = projection.XOfTime(histogram.EndTime);
    if (x2 < 0 || x1 > layout.AxisLeft) return;
    double peak = 0;
    for (const auto& [ticks, volume] : *histogram.Bars) peak = std::max(peak, volume);
    // The peak divides every bar's length below, so a histogram without a positive volume must
    // stop here.
    if (!(peak > 0)) return;
    // The longest bar takes 60% of the histogram's time span, at most 220 px: a span of 300 gives
    // 180, one of 500 gives 220. At 180, a volume of 50 against a peak of 200 is drawn 45 px long.
    const double longest = std::min((x2 - x1) * 0.6, 220.0);
    // One pixel less than the row leaves a gap between neighbouring bars; very thin rows still get
    // a bar of 1 px.
    const double height = std::max(1.0, layout.RowHeight - 1);
    const QColor inside = QColor::fromRgba(palette::ValueAreaBar);
    const QColor outside = QColor::fromRgba(palette::OutsideValueBar);
    for (const auto& [ticks, volume] : *histogram.Bars) {
        const double y = layout.TicksToTop(ticks);
        // Both ends of the value area count as inside it.
        const bool inValueArea = histogram.ValTicks <= ticks && ticks <= histogram.VahTicks;
        canvas.fillRect(Edges(x1, y, x1 + longest * volume / peak, y + height), inValueArea ? inside : outside);
    }
}

void FootprintRenderer::DrawSegment(QPainter& canvas, const Segment& segment, const OverlayProjection& projection) {
    const FootprintLayout& layout = projection.Layout();
    if (projection.IsOutsideVisibleTime(segment.StartTime, segment.EndTime)) return;
    const double x1 = projection.XOfTime(segment.StartTime);
    const double x2 = projection.XOfTime(segment.EndTime);
    // Taking the larger and smaller x makes the test hold whichever end lies further left. The
    // limit on the right is the full width, not the price axis as for zones.
    if (std::max(x1, x2) < 0 || std::min(x1, x2) > layout.Width) return;
    const QColor colour = ColorOf(segment.Color);
    canvas.setPen(segment.Dashed ? strokes::Dashed(colour, segment.Width) : strokes::Solid(colour, segment.Width));
    const double y2 = projection.YOfPrice(segment.EndPrice);
    canvas.drawLine(QPointF(x1, projection.YOfPrice(segment.StartPrice)), QPointF(x2, y2));
    if (!segment.Label.empty()) {
        // The label ends near the segment's end but stays left of the price axis: with x2 at 900
        // and the axis at 800 it ends at 794. If it finds no room, the line stays without it.
        const double lx = std::min(x2, layout.AxisLeft - 4) - 2;
        if (PlacePlotText(font11_.Box(segment.Label, lx, y2 - 4, ChartFont::Align::Right), segment.Label)) {
            canvas.setPen(strokes::Solid(colour));
            font11_.Draw(canvas, segment.Label, lx, y2 - 4, ChartFont::Align::Right);
        }
    }
}

void FootprintRenderer::DrawMarker(QPainter& canvas, const Marker& marker, const OverlayProjection& projection) {
    const FootprintLayout& layout = projection.Layout();
    if (projection.IsOutsideVisibleTime(marker.Time, marker.Time)) return;
    const double x = projection.XOfTime(marker.Time);
    const double y = projection.YOfPrice(marker.Price);
    // The margins keep markers whose anchor is just off the plot while their shape or text may
    // still reach into it. MinColumnPitch hides a marker once columns get too narrow: one asking
    // for 24 is skipped at a pitch of 20.
    if (x < -140 || x > layout.Width + 20 || marker.MinColumnPitch > layout.ColumnPitch) return;
    const QColor colour = ColorOf(marker.Color);
    const std::string& kind = marker.Kind;
    const ChartFont& font =
        marker.Text.empty() || font11_.Covers(marker.Text) ? font11_ : FallbackFont(marker.Text, 11);
    // A text that would meet a fixed text (header, heads-up display, legend, trading label) is left out.
    const auto text = [&](const QColor& c, double tx, double ty, ChartFont::Align align) {
        if (marker.Text.empty() || !PlacePlotText(font.Box(marker.Text, tx, ty, align), marker.Text)) return;
        canvas.setPen(c);
        font.Draw(canvas, marker.Text, tx, ty, align);
    };
    // A null outline means no pen at all. The brush is reset afterwards so that shapes drawn later
    // are not filled by accident.
    const auto circle = [&](double radius, const QColor& fill, const QColor* outline, double width) {
        canvas.setPen(outline ? strokes::Solid(*outline, width) : QPen(Qt::NoPen));
        canvas.setBrush(fill);
        canvas.drawEllipse(QPointF(x, y), radius, radius);
        canvas.setBrush(Qt::NoBrush);
    };

    // A kind that matches none of these branches draws nothing. Size is a radius for a dot but a
    // diameter for a bubble: 10 gives radii of 10 and 5.
    if (kind == "dot") {
        circle(std::max(1.5, marker.Size), colour, nullptr, 1);
    } else if (kind == "circle") {
        circle(9, strokes::WithAlpha(colour, 0x46), &colour, 1.5);
    } else if (kind == "outcome") {
        circle(9, strokes::WithAlpha(colour, 0xA0), &colour, 1.5);
        text(QColor::fromRgba(palette::MarkerDark), x, y + 4, ChartFont::Align::Center);
    } else if (kind == "bubble") {
        const int a = colour.alpha();
        // The outline is more opaque than the fill, without passing 255: an alpha of 100 becomes
        // 190, one of 200 becomes 255.
        const QColor outline = strokes::WithAlpha(colour, a < 165 ? a + 90 : 0xFF);
        circle(marker.Size * 0.5, colour, &outline, 1);
        if (!marker.Text.empty()) text(QColor::fromRgba(palette::BubbleText), x, y + 4, ChartFont::Align::Center);
    } else if (kind == "arrow") {
        DrawArrow(canvas, colour, marker.Direction < 0, x, y, marker.Size);
    } else if (kind == "text") {
        // Only a direction of exactly 1 puts the text above the price; any other value, 0
        // included, puts it below.
        text(colour, x, marker.Direction == 1 ? y - 4 : y + 13, ChartFont::Align::Center);
    } else if (kind == "tag") {
        text(colour, x, y + marker.OffsetY + 4, ChartFont::Align::Center);
    } else if (kind == "label") {
        text(colour, x - 4, y + 4, ChartFont::Align::Right);
    } else if (kind == "badge") {
        const double w = font11_.Width(marker.Text) + 6;
        // The box is 14 px high and OffsetY is its distance from the price. With y 200 and an
        // offset of 6 it spans 206 to 220 for a negative direction, otherwise 180 to 194.
        const double top = marker.Direction < 0 ? y + marker.OffsetY : y - marker.OffsetY - 14;
        const QRectF box = Edges(x - w / 2, top, x + w / 2, top + 14);
        // Tested before anything is painted, so that no box is left standing over a fixed text.
        if (!labels_.IsFree({box.x(), box.y(), box.width(), box.height()}, false)) return;
        canvas.fillRect(box, QColor::fromRgba(palette::BadgeBox));
        canvas.setPen(strokes::Solid(colour));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(box);
        text(colour, x, top + 11, ChartFont::Align::Center);
    } else if (kind == "check") {
        // Leaves 3 px between the price and the 14 px box, on either side.
        const double top = marker.Direction == 1 ? y - 17 : y + 3;
        if (!labels_.IsFree({x - 8, top, 16, 14}, false)) return;
        canvas.fillRect(Edges(x - 8, top, x + 8, top + 14), colour);
        text(QColor::fromRgba(palette::MarkerDark), x, top + 11, ChartFont::Align::Center);
    }
}

void FootprintRenderer::DrawArrow(QPainter& canvas, const QColor& colour, bool down, double x, double y, double size) {
    // The tip sits exactly on (x, y) and the base lies 1.6 sizes behind it. With y 100 and size 5,
    // a down arrow has its base at 92 and an up arrow at 108, since y grows downwards.
    const double base = down ? y - 1.6 * size : y + 1.6 * size;
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x - size, base);
    path.lineTo(x + size, base);
    path.closeSubpath();
    canvas.fillPath(path, colour);
}

}  // namespace vc::app::chart
