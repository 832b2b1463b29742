#pragma once
// The modal dialog "Replay en el gráfico" of the replay launcher: tape folder, export of the
// recorded ticks, instrument, days and Madrid hours. UI thread; the export runs on the worker pool
// and reports back only while the dialog lives.

#include <optional>

#include <QDialog>

#include "App/Replay/ReplayChartLauncher.h"
#include "Core/Replay/TickTapeFolder.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vc::storage {
class TickExporter;
}

namespace vc::app {
class DateRangeCalendar;
}

namespace vc::app::replay {

class ReplayLauncherDialog final : public QDialog {
public:
    static constexpr int Width = 820;

    ReplayLauncherDialog(QWidget* parent, ReplayChartLauncher::Inputs inputs);

    const std::optional<ReplayChartLauncher::Choice>& Result() const noexcept { return result_; }
    const core::replay::TickTapeFolder::Catalogue& Catalogue() const noexcept { return catalogue_; }

    // The folder text as typed becomes the catalogue; the list offers its known instruments.
    void ReloadInstruments();
    // "Abrir replay": checks the choice; the dialog closes with it, or shows why not.
    void Open();
    // "Exportar ticks grabados".
    void Export();
    bool Exporting() const noexcept { return exporting_; }

    QLineEdit* FolderBox() const noexcept { return folder_; }
    QPushButton* ExportButton() const noexcept { return export_; }
    QLabel* ExportStatus() const noexcept { return exportStatus_; }
    QComboBox* InstrumentList() const noexcept { return instruments_; }
    DateRangeCalendar* Calendar() const noexcept { return calendar_; }
    QLineEdit* StartBox() const noexcept { return start_; }
    QLineEdit* EndBox() const noexcept { return end_; }
    QLabel* ErrorLine() const noexcept { return error_; }
    QPushButton* OpenButton() const noexcept { return open_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInstrumentChanged();
    void ShowError(const QString& text);
    // The folder box's folder, a relative one in the data folder.
    std::string FolderPath() const;
    void ExportFinished(std::optional<QString> failure, int days, long long trades, int kept, const QString& folder);

    ReplayChartLauncher::Inputs inputs_;
    core::replay::TickTapeFolder::Catalogue catalogue_;
    std::optional<ReplayChartLauncher::Choice> result_;
    bool exporting_ = false;

    QLineEdit* folder_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* exportStatus_ = nullptr;
    QComboBox* instruments_ = nullptr;
    DateRangeCalendar* calendar_ = nullptr;
    QLineEdit* start_ = nullptr;
    QLineEdit* end_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* open_ = nullptr;
};

}  // namespace vc::app::replay
