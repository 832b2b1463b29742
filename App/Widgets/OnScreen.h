#pragma once
// Keeping windows, dialogs and popups wholly inside the available area of their screen (the part
// the desktop's panels leave free), moved the least and, when larger, shrunk; a window opened by
// another also keeps clear of that window's menu bar.

#include <memory>

#include <QPoint>

class QObject;
class QScreen;
class QWidget;

namespace vc::app {

class OnScreen {
public:
    // A shown top-level window, its frame included, inside the available area of `screen`
    // (its own screen when none is given), below the menu bar of the window it belongs to. A
    // window larger than the area is shrunk to it, its least or fixed height too (its content
    // scrolls); a fixed width stays.
    static void KeepInside(QWidget* window, const QScreen* screen = nullptr);

    // The rule of a top-level window as it opens: one that its own code did not place is centred
    // on the window that opened it (its parent's window, else the one OpenedBy named, else the
    // active window), then it is kept
    // inside as KeepInside says, clear of that window's menu bar. Maximised, full-screen and
    // minimised windows are left alone.
    static void Place(QWidget* window);

    // Places every window and dialog of the application as it is shown (popups and tooltips
    // place themselves), while the returned object lives.
    static std::unique_ptr<QObject> PlaceEveryWindow();

    // Names the window that opened a window of no parent (one that stands on its own, opened from a
    // chart window's menu): its placement keeps clear of that window's menu bar whichever window
    // the platform has made active by then.
    static void OpenedBy(QWidget* window, const QWidget* opener);

    // Marks a window that keeps itself on screen by rules of its own (the chart windows and their
    // saved layouts): PlaceEveryWindow leaves it alone.
    static void PlacesItself(QWidget* window);

    // Shows a popup at its contents' size with its corner at `at` (global), moved back inside the
    // available area of the screen that holds `at`.
    static void ShowPopup(QWidget* popup, QPoint at);
};

}  // namespace vc::app
