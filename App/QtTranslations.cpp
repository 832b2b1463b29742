#include "App/QtTranslations.h"

#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "Core/Common/AppLog.h"

namespace vc::app {

namespace {

// The toolkit's texts that "qtbase_es" has no translation for.
class MissingToolkitTexts final : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        static constexpr struct {
            const char* Context;
            const char* Source;
            const char* Spanish;
        } texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Carpeta"},  // the type of a folder in the file dialogs
            {"QAbstractFileIconProvider", "Drive", "Unidad"},    // of the root folder
        };
        if (!context || !sourceText) return {};
        for (const auto& text : texts)
            if (std::strcmp(context, text.Context) == 0 && std::strcmp(sourceText, text.Source) == 0)
                return QString::fromUtf8(text.Spanish);
        return {};
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

QString QtTranslations::ToolkitFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

QtTranslations::QtTranslations(const QString& folder) {
    // Installed first, so asked after the toolkit's file.
    missing_ = std::make_unique<MissingToolkitTexts>();
    QCoreApplication::installTranslator(missing_.get());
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
