/*
 * Draws stroked path text by wrapping it in a one-path SVG document and letting QSvgRenderer paint
 * it. Every entry point ends in SvgOf and then Render, and the document is built and parsed again
 * on each paint. The stroke width is in view box units, so it scales with the drawing.
 */
#include "App/Widgets/OutlineIcon.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QSvgRenderer>

namespace vc::app {

namespace {

// QString::arg fills the lowest marker left, so the order of the calls must match %1 to %9. The
// HexRgb name drops the colour's alpha, which therefore travels apart as the stroke opacity.
QByteArray SvgOf(const QString& path, const QRectF& viewBox, const QColor& stroke, double strokeWidth,
                 bool keepAspect) {
    const QString svg =
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='%1 %2 %3 %4' preserveAspectRatio='%5'>"
                       "<path d='%6' fill='none' stroke='%7' stroke-opacity='%8' stroke-width='%9' "
                       "stroke-linecap='round' stroke-linejoin='round'/></svg>")
            .arg(viewBox.x())
            .arg(viewBox.y())
            .arg(viewBox.width())
            .arg(viewBox.height())
            .arg(keepAspect ? QStringLiteral("xMidYMid meet") : QStringLiteral("none"))
            .arg(path.toHtmlEscaped())
            .arg(stroke.name(QColor::HexRgb))
            .arg(stroke.alphaF())
            .arg(strokeWidth);
    return svg.toUtf8();
}

void Render(QPainter& painter, const QRectF& target, const QByteArray& svg) {
    QSvgRenderer renderer(svg);
    // Path text that does not give a valid document paints nothing.
    if (!renderer.isValid()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer.render(&painter, target);
    painter.restore();
}

}  // namespace

void OutlineIcon::Paint(QPainter& painter, const QRectF& target, const QString& path, const QColor& stroke,
                        double strokeWidth) {
    const double side = std::min(target.width(), target.height());
    const QRectF square(target.center().x() - side / 2, target.center().y() - side / 2, side, side);
    Render(painter, square, SvgOf(path, QRectF(0, 0, Units, Units), stroke, strokeWidth, true));
}

void OutlineIcon::PaintStretched(QPainter& painter, const QRectF& target, const QRectF& viewBox,
                                 const QString& path, const QColor& stroke, double strokeWidth) {
    Render(painter, target, SvgOf(path, viewBox, stroke, strokeWidth, false));
}

QPixmap OutlineIcon::Pixmap(const QString& path, const QColor& stroke, int size, double strokeWidth,
                            double devicePixelRatio) {
    // Rounded up so that no part is lost: 15 at a ratio of 1.5 gives 22.5, so 23 pixels. At least
    // one pixel, as a pixmap of size zero cannot be painted on.
    const int pixels = std::max(1, static_cast<int>(std::ceil(size * devicePixelRatio)));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        Paint(painter, QRectF(0, 0, pixels, pixels), path, stroke, strokeWidth);
    }
    // Set after painting, so that the painter above works in real pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

OutlineIconView::OutlineIconView(QString path, QColor stroke, int size, double strokeWidth, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), stroke_(stroke), strokeWidth_(strokeWidth) {
    setFixedSize(size, size);
    // Clicks and hovering go to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OutlineIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OutlineIcon::Paint(painter, QRectF(rect()), path_, stroke_, strokeWidth_);
}

}  // namespace vc::app
