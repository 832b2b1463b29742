// Candle-range setups: boxes with entry, stop and target lines, risk and reward zones, labels and
// outcome badges; and the block of backtest statistics.

#include <algorithm>
#include <cmath>
#include <string>

#include <QPainter>
#include <QPainterPath>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"
#include "Core/Rendering/CrtOverlay.h"

namespace vc::app::chart {

using core::analysis::CrtHit;
using core::analysis::CrtStatus;
using core::rendering::CrtBox;
using core::rendering::CrtOverlay;
using core::rendering::FootprintLayout;
using strokes::Edges;

namespace {

// QRgb packs as 0xAARRGGBB, so both constants are fully opaque. The entry lines replace that
// opacity with the alpha chosen for each setup.
constexpr QRgb Entry = 0xFFE3B341u;
constexpr QRgb StatsBorder = 0xFF262B33u;

}  // namespace

// Each setup is painted back to front: range fill, zones, the three price lines, then label and
// badge, so the translucent fills never cover their own lines. Pens set here are not restored on
// return.
void FootprintRenderer::DrawCrt(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                const core::indicators::CrtSettings& settings, const FootprintLayout& layout) {
    if (!snapshot.CrtResults || snapshot.CrtResults->empty()) return;
    for (const CrtBox& box : CrtOverlay::Layout(*snapshot.CrtResults, snapshot.Candles, layout, settings)) {
        const bool invalidated = box.Status == CrtStatus::Invalidated;
        const QRgb side = box.Direction > 0 ? palette::Up : palette::Down;
        // One alpha serves the lines, label and badge, so an invalidated setup fades as a whole;
        // its range fill is dimmed separately.
        const int lineAlpha = invalidated ? 70 : 220;
        canvas.fillRect(Edges(box.Left, box.RangeTop, box.Right, box.RangeBottom),
                        palette::WithAlpha(side, invalidated ? 0x0A : 0x16));
        if (settings.ShowZones && !invalidated) {
            // The stop may lie on either side of the entry, so the smaller y becomes the top and
            // the distance gives the height. Entry 200 with stop 160 fills 160 to 200; with stop
            // 240 it fills 200 to 240.
            const double stopTop = std::min(box.EntryY, box.StopY);
            canvas.fillRect(Edges(box.SweepLeft, stopTop, box.Right, stopTop + std::fabs(box.StopY - box.EntryY)),
                            palette::WithAlpha(palette::Down, 0x1E));
            const double targetTop = std::min(box.EntryY, box.TargetY);
            canvas.fillRect(
                Edges(box.SweepLeft, targetTop, box.Right, targetTop + std::fabs(box.TargetY - box.EntryY)),
                palette::WithAlpha(palette::Up, 0x1E));
        }
        const QColor entry = palette::WithAlpha(Entry, lineAlpha);
        // Only the entry line shows the pending state by dashes; target and stop stay solid.
        canvas.setPen(box.Status == CrtStatus::Pending ? strokes::Dashed(entry) : strokes::Solid(entry));
        canvas.drawLine(QPointF(box.SweepLeft, box.EntryY), QPointF(box.Right, box.EntryY));
        canvas.setPen(strokes::Solid(palette::WithAlpha(palette::Up, lineAlpha)));
        canvas.drawLine(QPointF(box.SweepLeft, box.TargetY), QPointF(box.Right, box.TargetY));
        canvas.setPen(strokes::Solid(palette::WithAlpha(palette::Down, lineAlpha)));
        canvas.drawLine(QPointF(box.SweepLeft, box.StopY), QPointF(box.Right, box.StopY));

        // This skips the rest of the iteration, so turning labels off also removes the outcome
        // badges.
        if (!settings.ShowLabels) continue;
        canvas.setPen(palette::WithAlpha(side, lineAlpha));
        const std::string label = CrtOverlay::LabelOf(box);
        // The same font must measure and draw the label, otherwise the box passed to PlacePlotText
        // would not match the painted text.
        const ChartFont& font = font11_.Covers(label) ? font11_ : FallbackFont(label, 11);
        const double baseline = std::min(box.RangeTop, box.RangeBottom) - 3;
        if (PlacePlotText(font.Box(label, box.Left + 3, baseline), label)) font.Draw(canvas, label, box.Left + 3, baseline);
        // The badge does not depend on the label having been placed. Without a recorded hit there
        // is none.
        if (box.Hit) {
            const bool win = *box.Hit == CrtHit::Target;
            // With a radius of 8, a centre 11 left of the edge leaves a gap of 3: for Right = 300
            // the disc spans 281 to 297.
            DrawOutcomeBadge(canvas, win, lineAlpha, box.Right - 11, win ? box.TargetY : box.StopY);
        }
    }
}

// Save and restore keep the brush, pen and cap style from leaking into the caller's later drawing.
void FootprintRenderer::DrawOutcomeBadge(QPainter& canvas, bool win, int alpha, double cx, double cy) {
    canvas.save();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(palette::WithAlpha(win ? palette::Up : palette::Down, alpha));
    canvas.drawEllipse(QPointF(cx, cy), 8, 8);
    // drawPath fills with the current brush, so it is cleared to leave the tick as an open stroke.
    canvas.setBrush(Qt::NoBrush);
    QPen mark = strokes::Solid(palette::WithAlpha(palette::White, alpha), 2);
    mark.setCapStyle(Qt::RoundCap);
    canvas.setPen(mark);
    if (win) {
        QPainterPath check;
        check.moveTo(cx - 3.36, cy + 0.336);
        check.lineTo(cx - 0.84, cy + 2.52);
        check.lineTo(cx + 3.36, cy - 2.352);
        canvas.drawPath(check);
    } else {
        canvas.drawLine(QPointF(cx - 3.36, cy - 3.36), QPointF(cx + 3.36, cy + 3.36));
        canvas.drawLine(QPointF(cx - 3.36, cy + 3.36), QPointF(cx + 3.36, cy - 3.36));
    }
    canvas.restore();
}

void FootprintRenderer::DrawCrtStatistics(QPainter& canvas, const core::rendering::CrtStatsHud& statistics,
                                          const core::rendering::ScreenRect& place) {
    // The box takes its size from place alone, so the caller must allow 16 units of height per
    // line plus some bottom margin.
    const std::size_t n = statistics.Lines.size();
    const double top = place.Y;
    QPainterPath box;
    box.addRoundedRect(Edges(place.X, top, place.Right(), place.Bottom()), 4, 4);
    canvas.fillPath(box, QColor::fromRgba(palette::CrtStatsBox));
    canvas.strokePath(box, strokes::Solid(QColor::fromRgba(StatsBorder)));
    for (std::size_t i = 0; i < n; ++i) {
        QRgb colour = palette::Text;
        if (i == 0) colour = palette::Muted;
        else if (i == 2 && statistics.Positive) colour = *statistics.Positive ? palette::Up : palette::Down;
        canvas.setPen(QColor::fromRgba(colour));
        const std::string& line = statistics.Lines[i];
        (font11_.Covers(line) ? font11_ : FallbackFont(line, 11)).Draw(canvas, line, place.X + 8, top + 16 + 16.0 * i);
    }
    canvas.setPen(pens_.Text);
}

}  // namespace vc::app::chart
