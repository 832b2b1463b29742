// The crosshair and the heads-up display of the footprint renderer.

#include <algorithm>
#include <cmath>

#include <QPainter>

#include <fmt/format.h>
#include <QPainterPath>
#include <QPen>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"
#include "Core/Analysis/HudTracker.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Rendering/ChartHud.h"
#include "Core/Rendering/Crosshair.h"

namespace vc::app::chart {

using core::rendering::CrosshairInfo;
using core::rendering::FootprintLayout;
using strokes::Edges;

namespace {

constexpr const char* OrderModeHint = "Espacio: clic = orden limitada · clic derecho = orden stop";

}  // namespace

void FootprintRenderer::DrawCrosshairLines(QPainter& canvas, const Frame& frame, const CrosshairInfo& crosshair) {
    const FootprintLayout& layout = frame.Layout;
    QPen pen(crosshair.OrderMode ? QColor::fromRgba(palette::OrderMode) : palette::WithAlpha(palette::Muted, 150));
    pen.setWidthF(1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({4, 3});
    canvas.setPen(pen);
    const double y = layout.TicksToTop(crosshair.PriceTicks);
    canvas.drawLine(QPointF(0, y), QPointF(layout.AxisLeft, y));
    canvas.drawLine(QPointF(0, y + layout.RowHeight), QPointF(layout.AxisLeft, y + layout.RowHeight));
    canvas.drawLine(QPointF(crosshair.X, 0), QPointF(crosshair.X, layout.PlotHeight));
    if (crosshair.OrderMode) {
        canvas.setPen(pens_.OrderMode);
        font11_.Draw(canvas, OrderModeHint, std::min(crosshair.X + 8, std::max(0.0, layout.AxisLeft - 260)), 30);
    }
}

void FootprintRenderer::DrawCrosshairLabel(QPainter& canvas, const Frame& frame, const CrosshairInfo& crosshair) {
    const FootprintLayout& layout = frame.Layout;
    const double c = layout.TicksToTop(crosshair.PriceTicks) + layout.RowHeight * 0.5;
    canvas.fillRect(Edges(layout.AxisLeft, c - 9, layout.Width, c + 9), QColor::fromRgba(palette::CrosshairTag));
    canvas.setPen(pens_.TagText);
    font11_.Draw(canvas, core::common::FormatNumber(crosshair.Price, fmt::format("F{}", frame.PriceDecimals)),
                 layout.AxisLeft + 6, c + 4);

    const double barSeconds = frame.Snapshot.Timeframe.Seconds;
    const auto time = core::rendering::Crosshair::TimeAt(frame.Snapshot.Candles, barSeconds, layout, crosshair.X);
    if (!time) return;
    const std::string text = core::common::FormatLocalTime(
        *time, barSeconds < 86400 ? core::common::LocalTimeFormat::HourMinute : core::common::LocalTimeFormat::DayMonthYear);
    const double w = font11_.Width(text) + 14;
    const double left = layout.AxisLeft - w < 0 ? 0 : std::clamp(crosshair.X - w / 2, 0.0, layout.AxisLeft - w);
    const double top = layout.PlotHeight + layout.OscillatorHeight + layout.VolumeHeight + 36;
    canvas.fillRect(Edges(left, top, left + w, top + 18), QColor::fromRgba(palette::CrosshairTag));
    font11_.Draw(canvas, text, left + w / 2, top + 13, ChartFont::Align::Center);
}

void FootprintRenderer::DrawHud(QPainter& canvas, const Frame& frame, const std::optional<CrosshairInfo>& crosshair) {
    const core::chart::ChartSnapshot& snapshot = frame.Snapshot;
    const int count = static_cast<int>(snapshot.Candles.size());
    if (count == 0) return;
    int index = count - 1;
    if (crosshair && crosshair->CandleIndex && *crosshair->CandleIndex >= 0 && *crosshair->CandleIndex < count)
        index = *crosshair->CandleIndex;
    const auto& candle = snapshot.Candles[index];
    std::string text = snapshot.Instrument.Symbol;
    text += ' ';
    text += snapshot.Timeframe.Label;
    text += "   ";
    text += core::rendering::ChartHud::Describe(candle, frame.PriceDecimals);
    canvas.setPen(pens_.Muted);
    font11_.Draw(canvas, text, 8, 14);

    if (snapshot.Hud)
        DrawHudRows(canvas, core::analysis::HudTracker::BuildRows(*snapshot.Hud, std::nullopt), 32, frame.Layout.AxisLeft - 8);
}

void FootprintRenderer::DrawHudRows(QPainter& canvas, const std::vector<core::analysis::HudRow>& rows, double top,
                                    double right) {
    if (rows.empty()) return;
    constexpr double LabelWidth = 84;
    double w = LabelWidth;
    for (const auto& row : rows) {
        double rowWidth = LabelWidth;
        for (const auto& segment : row.Segments) {
            for (const auto& cell : segment) rowWidth += font11_.Width(cell.Text) * (cell.SizeFactor > 1 ? 1.3 : 1);
            rowWidth += 10;
        }
        w = std::max(w, rowWidth);
    }
    const double left = std::max(14.0, right - w - 6);
    const QRectF box = Edges(left - 6, top - 14, std::min(left + w + 6, right), top - 14 + 17.0 * rows.size() + 6);

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 4, 4);
    canvas.fillPath(rounded, QColor::fromRgba(palette::HudBox));
    QPen border(QColor::fromRgba(palette::HudBoxBorder));
    border.setWidthF(1);
    canvas.strokePath(rounded, border);
    canvas.restore();

    canvas.save();
    canvas.setClipRect(box, Qt::IntersectClip);
    double y = top;
    for (const auto& row : rows) {
        canvas.setPen(pens_.Muted);
        font11_.Draw(canvas, row.Label, left, y);
        double x = left + LabelWidth;
        for (const auto& segment : row.Segments) {
            for (const auto& cell : segment) {
                const ChartFont* font = cell.SizeFactor > 1 ? &font16_ : &font11_;
                if (!font->Covers(cell.Text)) font = &FallbackFont(cell.Text, font->Size());
                canvas.setPen(ColorOf(cell.Color));
                font->Draw(canvas, cell.Text, x, y);
                x += font->Width(cell.Text);
            }
            x += 10;
        }
        y += 17;
    }
    canvas.restore();
}

}  // namespace vc::app::chart
