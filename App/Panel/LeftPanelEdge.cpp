/*
 * Draws and handles the edge of the left column: a strip to drag or double-click, and a small tab
 * to click. Neither widget resizes or hides the panel itself; each turns mouse input into calls on
 * the callbacks given at construction, and an empty callback is skipped. The tab's arrow does not
 * follow a click by itself: the owner has to report the new state through ShowPanelState.
 */
#include "App/Panel/LeftPanelEdge.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vc::app::panel {

LeftPanelHandle::LeftPanelHandle(std::function<void(int)> onDrag, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), onDrag_(std::move(onDrag)), onToggle_(std::move(onToggle)) {
    setFixedWidth(Width);
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_NoSystemBackground);
}

// A press of another button during a drag ends it, since the flag is set anew on each press.
void LeftPanelHandle::mousePressEvent(QMouseEvent* event) {
    // Qt keeps sending the moves here until the release (implicit grab).
    dragging_ = event->button() == Qt::LeftButton;
    event->accept();
}

void LeftPanelHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    // Parent coordinates stay steady while the handle itself moves with the drag; its own would
    // shift under the cursor. The x is not clamped, so it can be negative or beyond the parent's
    // width.
    const QWidget* content = parentWidget() ? parentWidget() : this;
    if (onDrag_) onDrag_(static_cast<int>(mapTo(content, event->position()).x()));
    event->accept();
}

void LeftPanelHandle::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    event->accept();
}

void LeftPanelHandle::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so moves before the next press do not
    // drag.
    dragging_ = false;
    if (onToggle_) onToggle_();
    event->accept();
}

LeftPanelTab::LeftPanelTab(std::function<void()> onClick, QWidget* parent) : QLabel(parent), onClick_(std::move(onClick)) {
    setFixedSize(14, 64);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    QFont font = this->font();
    font.setPixelSize(18);
    font.setWeight(QFont::Bold);
    setFont(font);
    SetGlyphColour(QColor(0x80, 0x80, 0x80));
    ShowPanelState(true);
}

void LeftPanelTab::ShowPanelState(bool panelVisible) {
    setText(panelVisible ? QStringLiteral("‹") : QStringLiteral("›"));
    setToolTip(panelVisible ? QStringLiteral("Ocultar el panel izquierdo (Z)")
                            : QStringLiteral("Mostrar el panel izquierdo (Z)"));
}

void LeftPanelTab::SetGlyphColour(const QColor& colour) {
    QPalette p = palette();
    // QLabel draws its text in the WindowText role.
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void LeftPanelTab::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onClick_) onClick_();
    event->accept();
}

void LeftPanelTab::enterEvent(QEnterEvent*) { SetGlyphColour(Qt::white); }

void LeftPanelTab::leaveEvent(QEvent*) { SetGlyphColour(QColor(0x80, 0x80, 0x80)); }

void LeftPanelTab::paintEvent(QPaintEvent* event) {
    {
        // Square on the left, rounded 6 on the right.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF r = rect();
        constexpr double radius = 6;
        shape.moveTo(r.left(), r.top());
        shape.lineTo(r.right() - radius, r.top());
        // With the 14 by 64 size, the curve runs from (8, 0) to (14, 6).
        shape.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
        shape.lineTo(r.right(), r.bottom() - radius);
        shape.quadTo(r.right(), r.bottom(), r.right() - radius, r.bottom());
        shape.lineTo(r.left(), r.bottom());
        shape.closeSubpath();
        painter.fillPath(shape, QColor(0x1b, 0x1f, 0x26));
    }
    // The painter above must be destroyed first, because QLabel opens its own on this widget; the
    // arrow then lands on top of the shape.
    QLabel::paintEvent(event);
}

}  // namespace vc::app::panel
