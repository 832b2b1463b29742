/*
 * Turns a left-button drag on a thin bar into two callbacks, leaving the resizing to its owner.
 * The press records the start height and calls the start callback, so the owner can note its sizes
 * before the first distance arrives.
 */
#include "App/Panel/SectionDivider.h"

#include <QMouseEvent>

namespace vc::app::panel {

SectionDivider::SectionDivider(std::function<void()> onStart, std::function<void(double)> onDrag, int height,
                               QWidget* parent)
    : QFrame(parent), onStart_(std::move(onStart)), onDrag_(std::move(onDrag)) {
    setFixedHeight(height);
    setCursor(Qt::SizeVerCursor);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor("#30363d"));
    setPalette(p);
}

// Measured in the parent because the bar itself moves during a drag, which would shift a local y.
double SectionDivider::PositionY(const QMouseEvent* event) const {
    const QPointF local = event->position();
    return parentWidget() ? mapToParent(local).y() : local.y();
}

void SectionDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = true;
    startY_ = PositionY(event);
    if (onStart_) onStart_();
    event->accept();
}

void SectionDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    // The distance counts from the press, not from the previous move, so owners must not add the
    // values up.
    if (onDrag_) onDrag_(PositionY(event) - startY_);
}

void SectionDivider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) return;
    dragging_ = false;
    event->accept();
}

}  // namespace vc::app::panel
