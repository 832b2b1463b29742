// Price lines tied to the market: bid, ask and last trade.

#include <QPainter>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"

namespace vc::app::chart {

using core::rendering::FootprintLayout;

void FootprintRenderer::DrawQuoteLines(QPainter& canvas, const core::engine::ChartSnapshot& snapshot,
                                       const FootprintLayout& layout) {
    DrawQuoteLine(canvas, snapshot.Bid.has_value(), palette::WithAlpha(palette::Up, 110), snapshot.Bid.value_or(0), layout);
    DrawQuoteLine(canvas, snapshot.Ask.has_value(), palette::WithAlpha(palette::Down, 110), snapshot.Ask.value_or(0),
                  layout);
}

void FootprintRenderer::DrawQuoteLine(QPainter& canvas, bool hasValue, const QColor& color, double price,
                                      const FootprintLayout& layout) {
    if (!hasValue) return;
    const double y = layout.PriceToTop(price) + layout.RowHeight * 0.5;
    canvas.setPen(strokes::Solid(color));
    canvas.drawLine(QPointF(0, y), QPointF(layout.AxisLeft, y));
}

void FootprintRenderer::DrawLastPriceLine(QPainter& canvas, const core::engine::ChartSnapshot& snapshot,
                                          const FootprintLayout& layout) {
    DrawQuoteLine(canvas, snapshot.LastPrice.has_value(), palette::WithAlpha(palette::PointOfControl, 140),
                  snapshot.LastPrice.value_or(0), layout);
}

}  // namespace vc::app::chart
