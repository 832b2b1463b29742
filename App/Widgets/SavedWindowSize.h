#pragma once
// The size a window reopens at from the width and height kept in its state file: within the
// window's minimum size and its screen's working area, whatever the file holds.

#include <QSize>

class QWidget;

namespace vc::app {

QSize SavedWindowSize(const QWidget& window, double width, double height);

}  // namespace vc::app
