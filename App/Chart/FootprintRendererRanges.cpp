// The user's range profiles on the chart and the range being marked.

#include <algorithm>
#include <string>

#include <QPainter>
#include <QPainterPath>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"
#include "Core/Market/PriceMath.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Core/Rendering/RangeProfileGeometry.h"

namespace vc::app::chart {

using core::market::PriceMath;
using core::indicators::MarkedSinglePrint;
using core::indicators::RangeProfileResult;
using core::rendering::FootprintLayout;
using core::rendering::OverlayProjection;
using core::rendering::RangeProfileGeometry;
using core::rendering::RangeRect;
using strokes::Edges;

namespace {

constexpr const char* PendingHint = "Perfil de volumen: marca el final  ·  Esc cancela";

}  // namespace

void FootprintRenderer::DrawRangeProfiles(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                          const FootprintLayout& layout) {
    const auto& ranges = snapshot.Ranges();
    if (ranges.empty() || snapshot.Candles.Count() == 0) return;
    const OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    const int decimals = PriceMath::DecimalsOf(snapshot.Instrument.TickSize);
    for (const auto& view : ranges) {
        const RangeRect box = RangeProfileGeometry::RangeBox(view.Result, projection, layout);
        if (box.Right < 0 || box.Left > layout.AxisLeft) continue;
        // The close button takes clicks: the range's labels keep out of it.
        const RangeRect close = RangeProfileGeometry::RangeCloseBox(box, layout);
        labels_.Add(core::rendering::FrameLabels::Kind::Trading, {close.Left, close.Top, close.Width(), close.Height()}, "×");
        DrawRangeProfile(canvas, view.Result, decimals, box, layout);
        DrawRangeVwap(canvas, view.Result, decimals, projection);
        DrawRangeCloseButton(canvas, close);
    }
}

void FootprintRenderer::DrawRangeProfile(QPainter& canvas, const RangeProfileResult& result, int decimals,
                                         const RangeRect& box, const FootprintLayout& layout) {
    const QRectF rect = Edges(box.Left, box.Top, box.Right, box.Bottom);
    canvas.fillRect(rect, QColor::fromRgba(palette::RangeFill));
    canvas.setPen(strokes::Dashed(QColor::fromRgba(palette::RangeOutline)));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(rect);

    const double peak = result.PeakVolume();
    if (peak > 0) {
        const double longest = std::min(220.0, 0.6 * box.Width());
        const double height = std::max(1.0, layout.RowHeight - 1);
        const QColor inside = QColor::fromRgba(palette::ValueAreaBar);
        const QColor outside = QColor::fromRgba(palette::OutsideValueBar);
        const auto& profile = result.Profile;
        for (const auto& [ticks, volume] : result.Volume) {
            const double y = layout.TicksToTop(ticks);
            const bool inValueArea = profile.ValTicks <= ticks && ticks <= profile.VahTicks;
            canvas.fillRect(QRectF(box.Left, y, longest * volume / peak, height), inValueArea ? inside : outside);
        }
    }

    for (const MarkedSinglePrint& marked : result.SinglePrints) DrawRangeSinglePrint(canvas, marked, box.Left, box.Right, layout);

    const QColor edge = QColor::fromRgba(palette::RangeValueEdge);
    DrawRangeLevel(canvas, result.Profile.PocTicks, QColor::fromRgba(palette::RangePoc), "POC", decimals, 2, box, layout);
    DrawRangeLevel(canvas, result.Profile.VahTicks, edge, "VAH", decimals, 1, box, layout);
    DrawRangeLevel(canvas, result.Profile.ValTicks, edge, "VAL", decimals, 1, box, layout);
}

void FootprintRenderer::DrawRangeLevel(QPainter& canvas, std::int32_t ticks, const QColor& color, std::string_view label,
                                       int decimals, double width, const RangeRect& box, const FootprintLayout& layout) {
    const double y = layout.TicksToTop(ticks) + layout.RowHeight * 0.5;
    canvas.setPen(strokes::Solid(color, width));
    canvas.drawLine(QPointF(box.Left, y), QPointF(box.Right, y));
    const std::string text = RangeProfileGeometry::LabelledPrice(label, PriceMath::TicksToPrice(ticks, layout.TickSize), decimals);
    if (!PlacePlotText(font11_.Box(text, box.Right - 4, y - 3, ChartFont::Align::Right), text)) return;
    canvas.setPen(strokes::Solid(color));
    font11_.Draw(canvas, text, box.Right - 4, y - 3, ChartFont::Align::Right);
}

void FootprintRenderer::DrawRangeSinglePrint(QPainter& canvas, const MarkedSinglePrint& marked, double boxLeft,
                                             double boxRight, const FootprintLayout& layout) {
    const double top = layout.TicksToTop(marked.Zone.TopTicks);
    const double bottom = layout.TicksToTop(marked.Zone.BottomTicks) + layout.RowHeight;
    const QColor fill = QColor::fromRgba(marked.OnLowVolumeNode ? palette::LowVolumePrintFill : palette::SinglePrintFill);
    const QColor outline =
        QColor::fromRgba(marked.OnLowVolumeNode ? palette::LowVolumePrintOutline : palette::SinglePrintOutline);
    const QRectF rect = Edges(boxLeft, top, boxRight, bottom);
    canvas.fillRect(rect, fill);
    canvas.setPen(strokes::Solid(outline));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(rect);
    const std::string_view text = marked.OnLowVolumeNode ? "Single print LVN" : "Single print";
    if (bottom - top >= 12 && PlacePlotText(font11_.Box(text, boxLeft + 4, (top + bottom) * 0.5 + 4), text))
        font11_.Draw(canvas, text, boxLeft + 4, (top + bottom) * 0.5 + 4);
}

void FootprintRenderer::DrawRangeVwap(QPainter& canvas, const RangeProfileResult& result, int decimals,
                                      const OverlayProjection& projection) {
    if (result.Vwap.empty()) return;
    const FootprintLayout& layout = projection.Layout();
    QPainterPath path;
    for (std::size_t i = 0; i < result.Vwap.size(); ++i) {
        const auto& point = result.Vwap[i];
        const QPointF at(projection.XOfTime(point.Time),
                         layout.TicksToTop(PriceMath::PriceToTicks(point.Value, layout.TickSize)) + layout.RowHeight * 0.5);
        if (i == 0) path.moveTo(at);
        else path.lineTo(at);
    }
    const QColor color = QColor::fromRgba(palette::RangeVwap);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(strokes::Solid(color, 3));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(path);
    canvas.restore();

    const auto& last = result.Vwap.back();
    const std::string text = RangeProfileGeometry::LabelledPrice("VWAP", last.Value, decimals);
    const double x = projection.XOfTime(last.Time) + 6, y = projection.YOfPrice(last.Value) + 4;
    if (!PlacePlotText(font11_.Box(text, x, y), text)) return;
    canvas.setPen(strokes::Solid(color));
    font11_.Draw(canvas, text, x, y);
}

void FootprintRenderer::DrawRangeCloseButton(QPainter& canvas, const RangeRect& rect) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(palette::RangeCloseButton));
    canvas.drawRoundedRect(Edges(rect.Left, rect.Top, rect.Right, rect.Bottom), 3, 3);
    const double d = 0.3 * rect.Width();
    canvas.setPen(strokes::Solid(QColor::fromRgba(palette::White), 1.6));
    canvas.drawLine(QPointF(rect.Left + d, rect.Top + d), QPointF(rect.Right - d, rect.Bottom - d));
    canvas.drawLine(QPointF(rect.Right - d, rect.Top + d), QPointF(rect.Left + d, rect.Bottom - d));
    canvas.restore();
}

void FootprintRenderer::DrawPendingRange(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                         const std::optional<core::rendering::PendingRange>& pending,
                                         const FootprintLayout& layout) {
    if (!pending || snapshot.Candles.Count() == 0) return;
    const OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    const double x0 = projection.XOfTime(pending->StartTime) - layout.BodyWidth * 0.5;
    const double x1 = pending->PointerX.value_or(x0);
    const QRectF band = Edges(std::min(x0, x1), 0, std::max(x0, x1), layout.PlotHeight);
    canvas.fillRect(band, QColor::fromRgba(palette::RangeFill));
    canvas.setPen(strokes::Dashed(QColor::fromRgba(palette::RangeOutline)));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(band);
    canvas.setPen(pens_.Text);
    font11_.Draw(canvas, PendingHint, std::max(x0, 0.0) + 6, 16);
}

}  // namespace vc::app::chart
