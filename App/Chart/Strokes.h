#pragma once
// Pens and rectangles for the chart's painting steps. Qt measures a dash pattern in pen widths;
// the chart's dashes are 4 px on, 3 px off whatever the width.

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>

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

}  // namespace vc::app::chart::strokes
