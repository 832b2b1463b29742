#include "App/Panel/ColumnGrip.h"

#include <QMouseEvent>

#include "App/Panel/ColumnGrid.h"
#include "App/Panel/ColumnWidths.h"

namespace vc::app::panel {

ColumnGrip::ColumnGrip(ColumnGrid* grid, int column, ColumnWidths& widths)
    : QWidget(grid), grid_(grid), column_(column), widths_(widths) {
    setCursor(Qt::SizeHorCursor);
    // Transparent, yet it takes the pointer over its whole area.
    setAttribute(Qt::WA_NoSystemBackground);
}

double ColumnGrip::GridX(const QMouseEvent* event) const { return mapTo(grid_, event->position()).x(); }

void ColumnGrip::mousePressEvent(QMouseEvent* event) {
    // Qt keeps sending the moves to the pressed widget until the release (implicit grab).
    widths_.Dragging = true;
    dragging_ = true;
    startX_ = GridX(event);
    startWidth_ = grid_->ActualWidth(column_);
    event->accept();
}

void ColumnGrip::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    widths_.Set(column_, GridX(event) + startWidth_ - startX_);
}

void ColumnGrip::mouseReleaseEvent(QMouseEvent* event) {
    widths_.Dragging = false;
    dragging_ = false;
    event->accept();
}

}  // namespace vc::app::panel
