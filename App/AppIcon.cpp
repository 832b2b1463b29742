/*
 * Decodes the embedded icon and sets it application-wide; a failed read is logged and leaves the
 * current icon unchanged.
 */
#include "App/AppIcon.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include "Core/Common/AppLog.h"

// Kept outside the namespace: the macro declares an external function, which would otherwise fail
// to link.
static void InitAssets() { Q_INIT_RESOURCE(Assets); }

namespace vc::app {

std::optional<QIcon> AppIcon::Load() {
    InitAssets();
    QImageReader reader(QStringLiteral(":/Assets/icon.png"));
    const QImage image = reader.read();
    if (image.isNull()) {
        core::common::AppLog::Info("No se pudo cargar el icono de la aplicacion: " + reader.errorString().toStdString());
        return std::nullopt;
    }
    // QPixmap needs the application object to exist already.
    return QIcon(QPixmap::fromImage(image));
}

void AppIcon::ApplyToAllWindows(QApplication& application) {
    if (const auto icon = Load()) application.setWindowIcon(*icon);
}

}  // namespace vc::app
