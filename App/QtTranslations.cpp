#include "App/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "Core/Common/AppLog.h"

namespace vc::app {

QString QtTranslations::ToolkitFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

QtTranslations::QtTranslations(const QString& folder) {
    const QString where = folder.isEmpty() ? ToolkitFolder() : folder;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLatin1String(FileName), where) || !QCoreApplication::installTranslator(translator.get())) {
        core::common::AppLog::Warning(
            "No se pudieron cargar las traducciones de Qt \"" +
            QDir(where).filePath(QLatin1String(FileName)).toStdString() +
            "\": los diálogos y botones propios de Qt se muestran en inglés (el paquete qt6-translations-l10n las trae)");
        return;
    }
    translator_ = std::move(translator);
}

// The translator leaves the application as it goes.
QtTranslations::~QtTranslations() = default;

}  // namespace vc::app
