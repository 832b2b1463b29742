#include "App/Chart/ToolbarRow.h"

#include <QBoxLayout>
#include <QResizeEvent>

namespace vc::app::chart {

ToolbarRow::ToolbarRow(QWidget* lead, QWidget* tail, const QMargins& margins, int spacing, QWidget* parent)
    : QWidget(parent), lead_(lead), tail_(tail), spacing_(spacing) {
    // The row takes the width it is given; its height follows from whether it wraps.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(margins);
    layout_->setSpacing(spacing);
    layout_->addWidget(lead_, 0);
    layout_->addWidget(tail_, 1);
}

int ToolbarRow::OneLineWidth() const {
    const QMargins m = layout_->contentsMargins();
    return m.left() + lead_->sizeHint().width() + spacing_ + tail_->minimumSizeHint().width() +
           m.right();
}

void ToolbarRow::resizeEvent(QResizeEvent* event) {
    Fit(event->size().width());
    QWidget::resizeEvent(event);
}

void ToolbarRow::Fit(int width) {
    const bool wrap = width < OneLineWidth();
    // On one line the tail gives way, never the lead.
    lead_->setMinimumWidth(wrap ? 0 : lead_->sizeHint().width());
    if (wrap == wrapped_) return;
    wrapped_ = wrap;
    layout_->setDirection(wrap ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    layout_->setStretchFactor(tail_, wrap ? 0 : 1);
    layout_->setSpacing(wrap ? LineGap : spacing_);
    updateGeometry();
}

}  // namespace vc::app::chart
