#pragma once
// The window icon of the program.

#include <optional>

#include <QIcon>

class QApplication;

namespace vc::app {

class AppIcon {
public:
    // The icon from the resource "Assets/icon.png"; none (and an Info line in the log) when it
    // cannot be read.
    static std::optional<QIcon> Load();

    // Makes the icon the default icon of every window, when it loads.
    static void ApplyToAllWindows(QApplication& application);
};

}  // namespace vc::app
