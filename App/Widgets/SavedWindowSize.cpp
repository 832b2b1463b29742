/*
 * Hands the saved width and height to WindowPlacement::SavedSize with the window's minimum size
 * and its screen's available area, a zero-sized rectangle when the window has no screen.
 */
#include "App/Widgets/SavedWindowSize.h"

#include <QScreen>
#include <QWidget>

#include "Core/Settings/WindowPlacement.h"

namespace vc::app {

QSize SavedWindowSize(const QWidget& window, double width, double height) {
    using core::settings::WindowPlacement;
    const QSize minimum = window.minimumSize();
    const QRect area = window.screen() ? window.screen()->availableGeometry() : QRect();
    const WindowPlacement::Size size = WindowPlacement::SavedSize(
        width, height, {minimum.width(), minimum.height()}, {area.x(), area.y(), area.width(), area.height()});
    return {size.Width, size.Height};
}

}  // namespace vc::app
