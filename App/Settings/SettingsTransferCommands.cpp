/*
 * Runs the export and the import in one pattern: the picker answers in a callback,
 * SettingsTransfer gets both paths, and the completion built by Told turns its outcome into a log
 * line and a text. `done` is reached in three ways: without a text when the picker gives no path,
 * at once with the reason when SettingsTransfer throws, or later from Told's completion. It is
 * called without a check, so it must hold a function.
 */
#include "App/Settings/SettingsTransferCommands.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <QDate>

#include "App/LaterOnUiThread.h"
#include "App/Settings/FilePicker.h"
#include "Core/Common/AppLog.h"
#include "Core/Settings/SettingsTransfer.h"

namespace vc::app::settings {

using core::common::AppLog;
using core::settings::SettingsTransfer;

namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// The end of the writes, on the UI thread after the event that handed them over: the text to show
// and the log line, of a success or of a failure with its reason.
core::common::BackgroundSaves::Written Told(SettingsTransferCommands::Done done, std::shared_ptr<const int> count,
                                            std::function<QString(int)> success, QString failure, std::string logged) {
    // Captured by value, since this may run after the picker's callback has returned. `count` is a
    // shared pointer because its number is still 0 when this is built: the caller stores the
    // result of Export or Import in it afterwards, and the deferral below lets that assignment
    // finish before the number is read.
    return [=](const std::string& error) {
        LaterOnUiThread([=] {
            if (!error.empty()) {
                AppLog::Error(failure.toStdString() + error);
                done(failure + Utf8(error));
                return;
            }
            // `logged` comes without a colon, whereas `failure` already ends in one, so the
            // separator is added only here.
            AppLog::Info(logged + ": " + std::to_string(*count) + " ficheros");
            done(success(*count));
        });
    };
}

}  // namespace

QString SettingsTransferCommands::FileTypeFilter() { return QStringLiteral("Ajustes de VeltranoCharts (*.json)"); }

// In Qt's date format MM is the month and mm the minutes. With the year first, the names sort in
// date order.
QString SettingsTransferCommands::SuggestedName() {
    return QStringLiteral("veltranocharts-ajustes-%1.json").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

void SettingsTransferCommands::ExportAsync(QWidget* owner, const std::filesystem::path& dataFolder, Done done,
                                           FilePicker& picker) {
    const FileRequest request{QStringLiteral("Exportar ajustes"), SuggestedName(), QStringLiteral("json"), FileTypeFilter()};
    picker.ChooseSaveFile(owner, request, [dataFolder, done](std::optional<std::filesystem::path> path) {
        // An empty path counts as a cancelled picker, so SettingsTransfer never gets one.
        if (!path || path->empty()) {
            done(std::nullopt);
            return;
        }
        try {
            // Told once the bundle is in its file: a folder that does not answer holds nothing here.
            const auto count = std::make_shared<int>(0);
            *count = SettingsTransfer::Export(
                dataFolder, *path,
                Told(done, count, [](int n) { return QStringLiteral("Ajustes exportados (%1 ficheros)").arg(n); },
                     QStringLiteral("No se pudieron exportar los ajustes: "), "Ajustes exportados a " + path->string()));
        } catch (const std::exception& e) {
            AppLog::Error("No se pudieron exportar los ajustes", std::current_exception());
            done(QStringLiteral("No se pudieron exportar los ajustes: ") + Utf8(e.what()));
        }
    });
}

void SettingsTransferCommands::ImportAsync(QWidget* owner, const std::filesystem::path& dataFolder, Done done,
                                           FilePicker& picker) {
    // The suggested name and the extension stay empty: the file to import exists already.
    const FileRequest request{QStringLiteral("Importar ajustes"), {}, {}, FileTypeFilter()};
    picker.ChooseOpenFile(owner, request, [dataFolder, done](std::optional<std::filesystem::path> path) {
        if (!path || path->empty()) {
            done(std::nullopt);
            return;
        }
        try {
            const auto count = std::make_shared<int>(0);
            *count = SettingsTransfer::Import(
                *path, dataFolder,
                Told(done, count,
                     [](int n) {
                         // The text asks for a restart because nothing here passes the imported
                         // values to the running program.
                         return QStringLiteral("Ajustes importados (%1 ficheros). Reinicia la aplicación para aplicarlos")
                             .arg(n);
                     },
                     QStringLiteral("No se pudieron importar los ajustes: "), "Ajustes importados de " + path->string()));
        } catch (const std::exception& e) {
            AppLog::Error("No se pudieron importar los ajustes", std::current_exception());
            done(QStringLiteral("No se pudieron importar los ajustes: ") + Utf8(e.what()));
        }
    });
}

}  // namespace vc::app::settings
