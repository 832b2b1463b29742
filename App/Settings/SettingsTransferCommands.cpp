#include "App/Settings/SettingsTransferCommands.h"

#include <exception>
#include <string>

#include <QDate>

#include "App/Settings/FilePicker.h"
#include "Core/Common/AppLog.h"
#include "Core/Settings/SettingsTransfer.h"

namespace vc::app::settings {

using core::common::AppLog;
using core::settings::SettingsTransfer;

namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QString SettingsTransferCommands::FileTypeFilter() { return QStringLiteral("Ajustes de VeltranoCharts (*.json)"); }

QString SettingsTransferCommands::SuggestedName() {
    return QStringLiteral("veltranocharts-ajustes-%1.json").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

void SettingsTransferCommands::ExportAsync(QWidget* owner, const std::filesystem::path& dataFolder, Done done,
                                           FilePicker& picker) {
    const FileRequest request{QStringLiteral("Exportar ajustes"), SuggestedName(), QStringLiteral("json"), FileTypeFilter()};
    picker.ChooseSaveFile(owner, request, [dataFolder, done](std::optional<std::filesystem::path> path) {
        if (!path || path->empty()) {
            done(std::nullopt);
            return;
        }
        try {
            const int n = SettingsTransfer::Export(dataFolder, *path);
            AppLog::Info("Ajustes exportados a " + path->string() + ": " + std::to_string(n) + " ficheros");
            done(QStringLiteral("Ajustes exportados (%1 ficheros)").arg(n));
        } catch (const std::exception& e) {
            AppLog::Error("No se pudieron exportar los ajustes", std::current_exception());
            done(QStringLiteral("No se pudieron exportar los ajustes: ") + Utf8(e.what()));
        }
    });
}

void SettingsTransferCommands::ImportAsync(QWidget* owner, const std::filesystem::path& dataFolder, Done done,
                                           FilePicker& picker) {
    const FileRequest request{QStringLiteral("Importar ajustes"), {}, {}, FileTypeFilter()};
    picker.ChooseOpenFile(owner, request, [dataFolder, done](std::optional<std::filesystem::path> path) {
        if (!path || path->empty()) {
            done(std::nullopt);
            return;
        }
        try {
            const int n = SettingsTransfer::Import(*path, dataFolder);
            AppLog::Info("Ajustes importados de " + path->string() + ": " + std::to_string(n) + " ficheros");
            done(QStringLiteral("Ajustes importados (%1 ficheros). Reinicia la aplicación para aplicarlos").arg(n));
        } catch (const std::exception& e) {
            AppLog::Error("No se pudieron importar los ajustes", std::current_exception());
            done(QStringLiteral("No se pudieron importar los ajustes: ") + Utf8(e.what()));
        }
    });
}

}  // namespace vc::app::settings
