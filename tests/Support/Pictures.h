#pragma once
// Grabs of widgets kept for looking at: saved as PNG files in the folder VC_PICTURES_DIR names,
// nothing without it.

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace vc::test {

inline void KeepPicture(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("VC_PICTURES_DIR"))
        image.save(QString::fromStdString((std::filesystem::path(dir) / name).string()), "PNG");
}

// The primary screen as the user sees it: grabbed from a real display, or on the off-screen
// platform put together from the shown windows, the dialogs over them.
inline QImage ScreenPicture() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) return screen->grabWindow(0).toImage();
    QImage image(screen->geometry().size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (const bool dialogs : {false, true})
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && (qobject_cast<QDialog*>(window) != nullptr) == dialogs)
                painter.drawPixmap(window->geometry().topLeft() - screen->geometry().topLeft(), window->grab());
    return image;
}

// The screen kept as a picture (only with VC_PICTURES_DIR).
inline void KeepScreen(const char* name) {
    if (std::getenv("VC_PICTURES_DIR")) KeepPicture(ScreenPicture(), name);
}

}  // namespace vc::test
