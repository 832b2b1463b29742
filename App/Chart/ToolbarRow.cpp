#include "App/Chart/ToolbarRow.h"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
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

void ToolbarRow::SetNote(QLabel* note) {
    note_ = note;
    note_->setWordWrap(true);
    NoteChanged();
}

void ToolbarRow::NoteChanged() {
    Fit(width());
    layout_->invalidate();
    updateGeometry();
}

int ToolbarRow::NoteWidth() const {
    if (!note_ || note_->text().isEmpty()) return 0;
    const QMargins m = note_->contentsMargins();
    // One pixel more than the advance, so that the last word never wraps by a rounding.
    return static_cast<int>(std::ceil(QFontMetricsF(note_->font()).horizontalAdvance(note_->text()))) + 1 + m.left() +
           m.right() + 2 * note_->margin();
}

void ToolbarRow::resizeEvent(QResizeEvent* event) {
    Fit(event->size().width());
    QWidget::resizeEvent(event);
}

void ToolbarRow::Fit(int width) {
    const int note = NoteWidth();
    if (note_) note_->setMinimumWidth(std::max(note, 1));
    const bool wrap = width < OneLineWidth();
    if (note > 0 && wrap) {
        // On the tail's own line the note has the row's width less the tail's other parts; a text
        // longer than that wraps its words.
        const QMargins m = layout_->contentsMargins();
        const int room = width - m.left() - m.right() - (tail_->minimumSizeHint().width() - note);
        if (room < note) note_->setMinimumWidth(std::max(room, 1));
    }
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
