#pragma once
// Outline drawings given as path-data text ("M3.5,3.5 L12.5,12.5 …", the SVG path language) in a
// 16 × 16 unit box: stroked, round caps and joins, never filled.

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace vc::app {

class OutlineIcon {
public:
    static constexpr double Units = 16;

    // Paints the drawing into `target`, the 16-unit box scaled uniformly and centred.
    static void Paint(QPainter& painter, const QRectF& target, const QString& path, const QColor& stroke,
                      double strokeWidth);

    // Paints the drawing stretched over `target` from the given view box, without keeping its
    // proportions.
    static void PaintStretched(QPainter& painter, const QRectF& target, const QRectF& viewBox, const QString& path,
                               const QColor& stroke, double strokeWidth);

    // A transparent square picture of `size` device-independent pixels.
    static QPixmap Pixmap(const QString& path, const QColor& stroke, int size, double strokeWidth,
                          double devicePixelRatio = 1.0);
};

// A widget that shows one outline drawing at a fixed size.
class OutlineIconView : public QWidget {
public:
    OutlineIconView(QString path, QColor stroke, int size, double strokeWidth, QWidget* parent = nullptr);

    const QString& Path() const noexcept { return path_; }
    const QColor& Stroke() const noexcept { return stroke_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
    QColor stroke_;
    double strokeWidth_;
};

}  // namespace vc::app
