/*
 * Keeps a list at a size computed here instead of by QScrollArea. A resize of the view and a
 * layout request from the list both lead to Fit, which resizes the list and then tells the
 * surrounding layouts that sizeHint has changed.
 */
#include "App/Panel/ListScroller.h"

#include <algorithm>

#include <QEvent>
#include <QLayout>
#include <QScrollBar>

namespace vc::app::panel {

ListScroller::ListScroller(QWidget* list, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(false);
    // A list wider than the panel (its columns at their least widths) scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setWidget(list);
    list->installEventFilter(this);
    Fit();
}

void ListScroller::Fit() {
    QWidget* list = widget();
    if (!list) return;
    // Pending layout changes are applied first, so that the hints read below describe the current
    // rows.
    if (QLayout* layout = list->layout()) layout->activate();
    // With a view 300 wide and a list that needs 340, the list gets 340 and scrolls sideways by
    // 40.
    const int w = std::max(viewport()->width(), list->minimumSizeHint().width());
    int h = list->hasHeightForWidth() ? list->heightForWidth(w) : list->sizeHint().height();
    if (QLayout* layout = list->layout(); layout && !layout->hasHeightForWidth())
        h = layout->sizeHint().height();
    // Stopping when nothing changed keeps a resize and the layout request it may cause from
    // chasing each other.
    if (list->size() == QSize(w, std::max(h, 0))) return;
    list->resize(w, std::max(h, 0));
    // The sections around size to the list.
    updateGeometry();
}

QSize ListScroller::sizeHint() const {
    const int frame = 2 * frameWidth();
    return widget() ? widget()->size() + QSize(frame, frame) : QSize(frame, frame);
}

bool ListScroller::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        Fit();
    }
    return QScrollArea::eventFilter(watched, event);
}

void ListScroller::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    Fit();
}

}  // namespace vc::app::panel
