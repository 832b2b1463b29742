#pragma once
// The chart window's two commands that carry the settings files to another machine: export into
// one bundle file, and import one. Each asks for the file, hands the files to their writer threads
// and hands back the text to show on the UI thread once they are written or failed (at once when
// refused; none when the user cancelled the picker). While a folder does not answer nothing is
// said here: the writer tells the slow write, and the exit names it as not saved.

#include <filesystem>
#include <functional>
#include <optional>

#include <QString>

class QWidget;

namespace vc::app::settings {

class FilePicker;

class SettingsTransferCommands {
public:
    using Done = std::function<void(std::optional<QString> text)>;

    static QString FileTypeFilter();  // "Ajustes de VeltranoCharts (*.json)"
    // "veltranocharts-ajustes-<yyyyMMdd of today>.json"
    static QString SuggestedName();

    static void ExportAsync(QWidget* owner, const std::filesystem::path& dataFolder, Done done, FilePicker& picker);
    static void ImportAsync(QWidget* owner, const std::filesystem::path& dataFolder, Done done, FilePicker& picker);
};

}  // namespace vc::app::settings
