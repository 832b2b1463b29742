// The bands under the price plot: the volume panel, the bar statistics and the time labels.

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPen>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/Numeric.h"
#include "Core/Rendering/NumberText.h"

namespace vc::app::chart {

using core::rendering::FootprintLayout;
using core::rendering::NumberText;

namespace {

QRectF Edges(double left, double top, double right, double bottom) { return QRectF(QPointF(left, top), QPointF(right, bottom)); }

}  // namespace

void FootprintRenderer::DrawVolumePanel(QPainter& canvas, const Frame& frame) {
    const FootprintLayout& layout = frame.Layout;
    if (layout.VolumeHeight <= 0) return;
    const double top = layout.PlotHeight + layout.OscillatorHeight;
    canvas.setPen(pens_.Grid);
    canvas.drawLine(QPointF(0, top), QPointF(layout.Width, top));

    const auto& candles = frame.Snapshot.Candles;
    const int end = std::min(layout.EndIndex, static_cast<int>(candles.size()));
    const int start = std::max(0, layout.StartIndex);
    double maxVolume = 0;
    for (int i = start; i < end; ++i) maxVolume = std::max(maxVolume, candles[i].ShownVolume());
    if (!(maxVolume > 0)) return;

    const QColor up = palette::WithAlpha(palette::Up, 190);
    const QColor down = palette::WithAlpha(palette::Down, 190);
    const QColor none = palette::WithAlpha(palette::VolumePanel, 190);
    const double w = layout.ColumnWidth * 0.7;
    const double bottom = top + layout.VolumeHeight - 2;
    for (int i = start; i < end; ++i) {
        const auto* c = &candles[i];
        const double h = c->ShownVolume() * (layout.VolumeHeight - 6) / maxVolume;
        const QColor& colour = c->TotalVolume() > 0 ? (c->Delta() >= 0 ? up : down) : none;
        const double left = layout.ColumnLeft(i) + (layout.ColumnWidth - w) * 0.5;
        canvas.fillRect(Edges(left, bottom - h, left + w, bottom), colour);
    }
}

void FootprintRenderer::DrawSummaries(QPainter& canvas, const Frame& frame) {
    const FootprintLayout& layout = frame.Layout;
    const double top = layout.PlotHeight + layout.OscillatorHeight + layout.VolumeHeight;
    const int step = TimeLabelStep(layout.ColumnPitch);
    const bool stats = layout.ShowFootprint && layout.ShowBarStats;

    const auto& candles = frame.Snapshot.Candles;
    const int end = std::min(layout.EndIndex, static_cast<int>(candles.size()));
    for (int i = std::max(0, layout.StartIndex); i < end; ++i) {
        const auto* c = &candles[i];
        const double x = layout.ColumnLeft(i) + layout.ColumnWidth * 0.5;
        if (stats) {
            canvas.setPen(c->Delta() > 0 ? pens_.Up : (c->Delta() < 0 ? pens_.Down : pens_.Muted));
            DrawBarStats(canvas, c->Delta(), c->TotalVolume(), layout.ColumnPitch, x, top + 14);
        }
        if (i % step == 0) {
            canvas.setPen(pens_.Muted);
            font11_.Draw(canvas, core::common::FormatLocalTime(c->OpenTime(), core::common::LocalTimeFormat::HourMinute),
                         x, top + 51, ChartFont::Align::Center);
        }
    }
}

int FootprintRenderer::TimeLabelStep(double columnPitch) noexcept {
    return std::max(1, core::common::SaturateToInt32(std::ceil(56 / columnPitch)));
}

FootprintRenderer::BarStatsText FootprintRenderer::BarStats(double delta, double volume, double columnPitch) {
    const std::string d = NumberText::Signed(delta);
    const std::string v = NumberText::Plain(volume);
    const auto join = [](std::string_view a, std::string_view b, std::string_view c = {}, std::string_view e = {}) {
        std::string text;
        text.reserve(a.size() + b.size() + c.size() + e.size());
        text.append(a).append(b).append(c).append(e);
        return text;
    };
    if (columnPitch >= 100) return {join("Δ ", d, "  V ", v), {}, false};
    if (columnPitch >= 44) return {join("Δ ", d), join("V ", v), false};
    return {d, v, true};
}

void FootprintRenderer::DrawBarStats(QPainter& canvas, double delta, double volume, double pitch, double x, double y) {
    const BarStatsText text = BarStats(delta, volume, pitch);
    const ChartFont& font = text.Small ? font9_ : font11_;
    font.Draw(canvas, text.First, x, y, ChartFont::Align::Center);
    if (!text.Second.empty()) font.Draw(canvas, text.Second, x, y + 11, ChartFont::Align::Center);
}

}  // namespace vc::app::chart
