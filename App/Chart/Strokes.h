#pragma once
// Pens and rectangles for the chart's painting steps. Qt measures a dash pattern in pen widths;
// the chart's dashes are 4 px on, 3 px off whatever the width.

#include <QColor>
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

}  // namespace vc::app::chart::strokes
