#pragma once
// Keeping windows, dialogs and popups wholly inside the available area of their screen (the part
// the desktop's panels leave free), moved the least and, when larger, shrunk.

#include <QPoint>

class QScreen;
class QWidget;

namespace vc::app {

class OnScreen {
public:
    // A shown top-level window, its frame included, inside the available area of `screen`
    // (its own screen when none is given). A window of fixed size is only moved.
    static void KeepInside(QWidget* window, const QScreen* screen = nullptr);

    // Shows a popup at its contents' size with its corner at `at` (global), moved back inside the
    // available area of the screen that holds `at`.
    static void ShowPopup(QWidget* popup, QPoint at);
};

}  // namespace vc::app
