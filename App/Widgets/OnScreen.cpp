#include "App/Widgets/OnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "Core/Settings/WindowPlacement.h"

namespace vc::app {

namespace {

using core::settings::WindowPlacement;

WindowPlacement::Rect Of(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

void OnScreen::KeepInside(QWidget* window, const QScreen* screen) {
    if (!window) return;
    if (!screen) screen = window->screen();
    if (!screen) return;
    const QRect frame = window->frameGeometry();
    const WindowPlacement::Rect fitted = WindowPlacement::FitInside(Of(frame), Of(screen->availableGeometry()));
    if (fitted.Width != frame.width() || fitted.Height != frame.height())
        window->resize(window->width() - (frame.width() - fitted.Width), window->height() - (frame.height() - fitted.Height));
    // move() places the frame's corner.
    if (fitted.X != frame.x() || fitted.Y != frame.y()) window->move(fitted.X, fitted.Y);
}

void OnScreen::ShowPopup(QWidget* popup, QPoint at) {
    if (!popup) return;
    // Style sheets reach the children at polish: the size counts them.
    popup->ensurePolished();
    popup->adjustSize();
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const WindowPlacement::Rect fitted =
            WindowPlacement::FitInside({at.x(), at.y(), popup->width(), popup->height()}, Of(screen->availableGeometry()));
        at = QPoint(fitted.X, fitted.Y);
    }
    popup->move(at);
    popup->show();
}

}  // namespace vc::app
