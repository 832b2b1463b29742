#pragma once
// Finding a window's menu entries by their texts, as a user picks them from the menu bar.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QWidget>

namespace vc::test {

// The entry of the menu bar's menu `menu` (any menu when empty) whose text is `entry`, or null.
inline QAction* MenuEntry(const QWidget& window, const QString& menu, const QString& entry) {
    const auto* bar = window.findChild<QMenuBar*>("menuBar");
    if (!bar) return nullptr;
    for (QAction* top : bar->actions()) {
        if (!top->menu() || (!menu.isEmpty() && top->text() != menu)) continue;
        for (QAction* a : top->menu()->actions())
            if (a->text() == entry) return a;
    }
    return nullptr;
}

}  // namespace vc::test
