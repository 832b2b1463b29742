// The line and Heikin-Ashi chart styles, painted instead of the candle columns.

#include <algorithm>
#include <vector>

#include <QPainter>
#include <QPainterPath>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"
#include "Core/Engine/HeikinAshi.h"
#include "Core/Engine/PriceMath.h"

namespace vc::app::chart {

using core::engine::HeikinAshi;
using core::engine::HeikinAshiBar;
using core::engine::PriceMath;
using core::rendering::FootprintLayout;

namespace {

// Candles before the first visible one that the Heikin-Ashi smoothing starts from.
constexpr int HeikinAshiWarmUp = 100;

}  // namespace

void FootprintRenderer::DrawStyledCandles(QPainter& canvas, int style, const core::engine::CandleList& candles,
                                          const FootprintLayout& layout) {
    const int start = std::max(0, layout.StartIndex);
    const int end = std::min(layout.EndIndex, candles.Count());
    if (end <= start) return;
    const double half = layout.ColumnWidth * 0.5;
    const auto topOf = [&](double price) { return layout.TicksToTop(PriceMath::PriceToTicks(price, layout.TickSize)); };

    if (style == 1) {
        QPainterPath path;
        for (int i = start; i < end; ++i) {
            const QPointF at(layout.ColumnLeft(i) + half, topOf(candles[i].Close()) + layout.RowHeight * 0.5);
            if (i == start) path.moveTo(at);
            else path.lineTo(at);
        }
        QPen pen = strokes::Solid(QColor::fromRgba(palette::StyleLine), 1.8);
        pen.setJoinStyle(Qt::RoundJoin);
        canvas.save();
        canvas.setRenderHint(QPainter::Antialiasing, true);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPath(path);
        canvas.restore();
        return;
    }

    const int from = std::max(0, start - HeikinAshiWarmUp);
    std::vector<HeikinAshi::Candle> input;
    input.reserve(static_cast<std::size_t>(end - from));
    for (int i = from; i < end; ++i) {
        const auto& c = candles[i];
        input.push_back({c.Open(), c.High(), c.Low(), c.Close()});
    }
    const std::vector<HeikinAshiBar> bars = HeikinAshi::Compute(input);
    const double w = std::clamp(layout.ColumnWidth * 0.6, 2.0, 24.0);
    for (int i = start; i < end; ++i) {
        const HeikinAshiBar& bar = bars[static_cast<std::size_t>(i - from)];
        const bool up = bar.Open <= bar.Close;
        const double cx = layout.ColumnLeft(i) + half;
        canvas.setPen(up ? pens_.Up : pens_.Down);
        canvas.drawLine(QPointF(cx, topOf(bar.High)), QPointF(cx, topOf(bar.Low) + layout.RowHeight));
        const double top = topOf(std::max(bar.Open, bar.Close));
        const double bottom = topOf(std::min(bar.Open, bar.Close)) + layout.RowHeight;
        canvas.fillRect(QRectF(cx - w / 2, top, w, std::max(1.0, bottom - top)),
                        QColor::fromRgba(up ? palette::Up : palette::Down));
    }
}

}  // namespace vc::app::chart
