#pragma once
// Pens and rectangles for the chart's painting steps. Qt measures a dash pattern in pen widths;
// the chart's dashes are 4 px on, 3 px off whatever the width.

#include <algorithm>
#include <cmath>
#include <utility>

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QTransform>

namespace vc::app::chart::strokes {

inline QPen Solid(const QColor& color, double width = 1) {
    QPen pen(color);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

inline QPen Dashed(const QColor& color, double width = 1) {
    QPen pen = Solid(color, width);
    pen.setDashPattern({4 / width, 3 / width});
    return pen;
}

// A rectangle from its edges, as the painting steps give them.
inline QRectF Edges(double left, double top, double right, double bottom) {
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The colour with its alpha replaced.
inline QColor WithAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// Fills an axis-aligned rectangle with a translucent colour in bands of at most 64 rows. The raster
// engine hands the blend of a taller area to its thread pool in pieces; for the chart's boxes the
// hand-over costs more than the blend, and the pool competes with the engines. Band edges fall on
// whole rows, so the pixels covered are those of one fill.
inline void FillTranslucent(QPainter& canvas, const QRectF& rect, const QColor& color) {
    constexpr double Band = 64;
    const QRectF r = rect.normalized();
    double top = r.top();
    while (r.bottom() - top > Band) {
        const double next = std::floor(top) + Band;
        canvas.fillRect(QRectF(r.left(), top, r.width(), next - top), color);
        top = next;
    }
    canvas.fillRect(QRectF(r.left(), top, r.width(), r.bottom() - top), color);
}

// Draws the horizontal line from (x1, y) to (x2, y) with a 1-pixel solid pen, not antialiased, as
// the painter's hairline stroker would, but as one row filled at once: the stroker blends pixel by
// pixel. Its pixels: the row of y and the columns between the ends rounded to whole pixels, both
// read in 26.6 fixed point. Any other pen, transform or antialiasing goes to drawLine.
inline void HorizontalHairline(QPainter& canvas, double x1, double x2, double y) {
    const QPen& pen = canvas.pen();
    const bool plain = pen.style() == Qt::SolidLine && pen.widthF() == 1.0 && pen.capStyle() == Qt::FlatCap &&
                       pen.brush().style() == Qt::SolidPattern && !canvas.testRenderHint(QPainter::Antialiasing) &&
                       canvas.deviceTransform().type() == QTransform::TxNone && x1 != x2;
    constexpr double Far = 1 << 20;  // beyond any canvas, inside the fixed-point range
    if (!plain || !(std::fabs(x1) < Far && std::fabs(x2) < Far && std::fabs(y) < Far)) {
        canvas.drawLine(QPointF(x1, y), QPointF(x2, y));
        return;
    }
    int from = static_cast<int>(x1 * 64), to = static_cast<int>(x2 * 64);
    if (from > to) std::swap(from, to);
    const int left = (from + 32) >> 6, right = (to + 32) >> 6;
    const int row = static_cast<int>(y * 64) >> 6;
    if (left < right) canvas.fillRect(QRect(left, row, right - left, 1), pen.color());
}

}  // namespace vc::app::chart::strokes
