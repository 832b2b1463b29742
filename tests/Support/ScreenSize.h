#pragma once
// The off-screen platform's screen at a given size for the life of the object (the size it had
// comes back after): dialogs and popups are then placed and checked against a 1920 × 1080,
// 1280 × 800 or 1100 × 700 screen as on a user's desk. Off-screen platform only; elsewhere the
// screen keeps its size.

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QRect>
#include <QScreen>
#include <QWidget>

// The platform's native interface: only its first own virtual function is called here (the
// off-screen platform answers "configuration" and "setConfiguration" through it).
class QPlatformNativeInterface : public QObject {
public:
    virtual void* nativeResourceForIntegration(const QByteArray& resource);
};

namespace vc::test {

class ScreenSize {
public:
    ScreenSize(int width, int height) {
        QJsonObject configuration = Configuration();
        QJsonArray screens = configuration.value(QStringLiteral("screens")).toArray();
        if (screens.isEmpty()) return;
        QJsonObject first = screens.at(0).toObject();
        before_ = QSize(first.value(QStringLiteral("width")).toInt(), first.value(QStringLiteral("height")).toInt());
        Apply(width, height);
    }
    ~ScreenSize() {
        if (before_.isValid()) Apply(before_.width(), before_.height());
    }
    ScreenSize(const ScreenSize&) = delete;
    ScreenSize& operator=(const ScreenSize&) = delete;

    // The screen's available area now.
    static QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Shown whole: visible, inside every widget around it (a scrolled view's visible part, the
    // window) and inside the screen's available area.
    static bool Whole(const QWidget* widget) {
        if (!widget || !widget->isVisible()) return false;
        const QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        for (const QWidget* around = widget->parentWidget(); around; around = around->parentWidget()) {
            if (!QRect(around->mapToGlobal(QPoint(0, 0)), around->size()).contains(rect)) return false;
            if (around->isWindow()) break;
        }
        return Area().contains(rect);
    }

private:
    using Get = QJsonObject (*)(QPlatformNativeInterface*);
    using Set = void (*)(const QJsonObject&, QPlatformNativeInterface*);

    static QPlatformNativeInterface* Native() { return QGuiApplication::platformNativeInterface(); }

    static QJsonObject Configuration() {
        if (QGuiApplication::platformName() != QStringLiteral("offscreen")) return {};
        QPlatformNativeInterface* native = Native();
        const auto get = native ? reinterpret_cast<Get>(native->nativeResourceForIntegration("configuration")) : nullptr;
        return get ? get(native) : QJsonObject();
    }

    static void Apply(int width, int height) {
        QJsonObject configuration = Configuration();
        QJsonArray screens = configuration.value(QStringLiteral("screens")).toArray();
        if (screens.isEmpty()) return;
        QJsonObject first = screens.at(0).toObject();
        first.insert(QStringLiteral("width"), width);
        first.insert(QStringLiteral("height"), height);
        screens.replace(0, first);
        configuration.insert(QStringLiteral("screens"), screens);
        QPlatformNativeInterface* native = Native();
        if (const auto set = reinterpret_cast<Set>(native->nativeResourceForIntegration("setConfiguration")))
            set(configuration, native);
        QCoreApplication::processEvents();  // the screen's change is queued as a window-system event
    }

    QSize before_;
};

}  // namespace vc::test
