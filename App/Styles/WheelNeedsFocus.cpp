/*
 * Filters the events of the whole application to decide who gets a turn of the wheel. Each widget
 * passes through the filter when it is polished, which takes away its focus by wheel, and again on
 * each wheel event, which is let through, sent to the surrounding scroll area or left to the
 * parents.
 */
#include "App/Styles/WheelNeedsFocus.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

namespace vc::app::styles {

namespace {

bool IsValueControl(const QObject* object) {
    return qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QComboBox*>(object);
}

// The spin box or drop-down list the widget is, or is part of (its text field).
QWidget* ValueControlOf(QWidget* widget) {
    // Looks at the widget, its parent and its grandparent: the text field of a spin box finds the
    // box at the second step. Stopping at a window keeps a wheel over an open drop-down list from
    // counting as one over its box.
    for (int depth = 0; widget && depth < 3; ++depth, widget = widget->parentWidget()) {
        if (IsValueControl(widget)) return widget;
        if (widget->isWindow()) break;
    }
    return nullptr;
}

}  // namespace

void WheelNeedsFocus::Install(QApplication& application) {
    // The filter is a child of the application, which deletes it; finding it there makes a second
    // call harmless.
    if (application.findChild<WheelNeedsFocus*>(QString(), Qt::FindDirectChildrenOnly)) return;
    application.installEventFilter(new WheelNeedsFocus(&application));
    // Widgets already polished may not get that event again, so they are treated here.
    for (QWidget* widget : QApplication::allWidgets()) UseStrongFocus(widget);
}

void WheelNeedsFocus::UseStrongFocus(QWidget* widget) {
    // Only the wheel policy is replaced; a control set to another policy, such as no focus, keeps
    // it. Tab and click still give the focus.
    if (IsValueControl(widget) && widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
}

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) UseStrongFocus(widget);
        return false;
    }
    if (event->type() != QEvent::Wheel) return false;
    QWidget* control = ValueControlOf(qobject_cast<QWidget*>(watched));
    // False lets the event go on to the widget as usual.
    if (!control || control->hasFocus()) return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(parent);
        if (!area) {
            if (parent->isWindow()) break;
            continue;
        }
        QWidget* viewport = area->viewport();
        // The position is mapped to the viewport, as the original one is relative to the widget
        // under the pointer.
        QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(), wheel->pixelDelta(),
                           wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted());
        QCoreApplication::sendEvent(viewport, &scroll);
        return true;
    }
    // No page to scroll: the control's parents may take it.
    event->ignore();
    // True keeps the control from seeing the event, and the ignored flag makes Qt offer it to the
    // parent.
    return true;
}

}  // namespace vc::app::styles
