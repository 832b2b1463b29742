/*
 * Draws a background and border lines around one child. The outer margin, border and padding are
 * added up into the layout's margins, so the child never covers the lines, and paintEvent then
 * paints only inside the outer margin.
 */
#include "App/Panel/PanelBox.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vc::app::panel {

PanelBox::PanelBox(QWidget* child, QWidget* parent) : QWidget(parent), child_(child), layout_(new QVBoxLayout(this)) {
    layout_->setSpacing(0);
    layout_->addWidget(child_);
    ApplyMargins();
}

void PanelBox::SetBackground(QColor colour) {
    background_ = colour;
    update();
}

void PanelBox::SetBorder(QColor colour, QMargins thickness) {
    border_ = colour;
    thickness_ = thickness;
    ApplyMargins();
    update();
}

void PanelBox::SetPadding(QMargins padding) {
    padding_ = padding;
    ApplyMargins();
}

void PanelBox::SetOuterMargin(QMargins margin) {
    margin_ = margin;
    ApplyMargins();
    update();
}

// With a bottom line of 1 and a padding of 8, 4, 8, 4 the child's margins become 8, 4, 8, 5.
void PanelBox::ApplyMargins() { layout_->setContentsMargins(margin_ + thickness_ + padding_); }

void PanelBox::paintEvent(QPaintEvent*) {
    const QRect box = rect().marginsRemoved(margin_);
    if (box.isEmpty()) return;
    QPainter painter(this);
    if (background_.isValid()) painter.fillRect(box, background_);
    if (!border_.isValid()) return;
    const QMargins t = thickness_;
    if (t.left() > 0) painter.fillRect(QRect(box.left(), box.top(), t.left(), box.height()), border_);
    // QRect::right() is the last column inside the box, hence the + 1: a box from 0 to 99 with a
    // line of 1 gets it at x = 99. The bottom line works the same way.
    if (t.right() > 0) painter.fillRect(QRect(box.right() + 1 - t.right(), box.top(), t.right(), box.height()), border_);
    if (t.top() > 0) painter.fillRect(QRect(box.left(), box.top(), box.width(), t.top()), border_);
    if (t.bottom() > 0)
        painter.fillRect(QRect(box.left(), box.bottom() + 1 - t.bottom(), box.width(), t.bottom()), border_);
}

}  // namespace vc::app::panel
