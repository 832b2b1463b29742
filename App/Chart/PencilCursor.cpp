/*
 * Paints a pencil from four outlined polygons and wraps the picture as a cursor that is built on
 * first use and then reused, with a cross cursor in its place if the picture gives no pixmap.
 */
#include "App/Chart/PencilCursor.h"

#include <initializer_list>
#include <utility>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vc::app::chart {

namespace {

// The first point only positions the pen; closing the subpath adds the last edge, so the outline
// gets a proper join there too.
QPainterPath ClosedPath(std::initializer_list<std::pair<double, double>> points) {
    QPainterPath path;
    bool first = true;
    for (const auto& [x, y] : points) {
        if (first) path.moveTo(x, y);
        else path.lineTo(x, y);
        first = false;
    }
    path.closeSubpath();
    return path;
}

QCursor MakePencilCursor() {
    const QPixmap pixmap = QPixmap::fromImage(PencilCursor::Picture());
    if (pixmap.isNull()) return QCursor(Qt::CrossCursor);
    // The hot spot 3,29 is the tip vertex of the polygons in Picture, so the two must move
    // together.
    return QCursor(pixmap, 3, 29);
}

}  // namespace

QImage PencilCursor::Picture() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    constexpr int DotsPerMetre = 3780;  // 96 dots per inch
    image.setDotsPerMeterX(DotsPerMetre);
    image.setDotsPerMeterY(DotsPerMetre);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen outline(QColor(0x1c, 0x21, 0x28), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    outline.setMiterLimit(10);
    painter.setPen(outline);
    // Order matters: wood and lead are painted over the lower end of the body.
    const std::pair<QPainterPath, QColor> pieces[] = {
        {ClosedPath({{3, 29}, {7, 19}, {21, 5}, {27, 11}, {13, 25}}), QColor(0xf2, 0xcc, 0x60)},  // body
        {ClosedPath({{21, 5}, {24, 2}, {30, 8}, {27, 11}}), QColor(0xe5, 0x8a, 0x8a)},            // eraser
        {ClosedPath({{3, 29}, {7, 19}, {13, 25}}), QColor(0xe8, 0xc9, 0xa0)},                     // wood
        {ClosedPath({{3, 29}, {5, 24}, {8, 27}}), QColor(0x30, 0x36, 0x3d)},                      // lead
    };
    for (const auto& [path, fill] : pieces) {
        painter.setBrush(fill);
        painter.drawPath(path);
    }
    return image;
}

// A pixmap cursor needs the GUI application, so the first call must come after that exists.
const QCursor& PencilCursor::Instance() {
    static const QCursor cursor = MakePencilCursor();
    return cursor;
}

}  // namespace vc::app::chart
