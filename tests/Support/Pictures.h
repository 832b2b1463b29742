#pragma once
// Grabs of widgets kept for looking at: saved as PNG files in the folder VC_PICTURES_DIR names,
// nothing without it.

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <QWindow>

namespace vc::test {

// Whether pictures are kept (VC_PICTURES_DIR names a folder): a test may wait for frames only then.
inline bool KeepingPictures() { return std::getenv("VC_PICTURES_DIR") != nullptr; }

inline void KeepPicture(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("VC_PICTURES_DIR"))
        image.save(QString::fromStdString((std::filesystem::path(dir) / name).string()), "PNG");
}

// The primary screen as the user sees it: grabbed from a real display once every shown window is
// exposed and painted (at most 2 s), or on the off-screen platform put together from the shown
// windows, the dialogs over them.
inline QImage ScreenPicture() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        const auto exposed = [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && (!window->windowHandle() || !window->windowHandle()->isExposed())) return false;
            return true;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!exposed() && std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) window->repaint();
        QCoreApplication::processEvents();
        return screen->grabWindow(0).toImage();
    }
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
    if (KeepingPictures()) KeepPicture(ScreenPicture(), name);
}

}  // namespace vc::test
