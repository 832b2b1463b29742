#pragma once
// "Replay de estrategias · Strong OB": backtests the order-block strategy over the tick tapes of a
// folder. The fields become the run's settings, which are checked, run by the window's engine on
// a thread of its own with progress and cancellation, and shown by the results view; the same
// fields can be exported as a strategy preset. UI thread; a run that ends after the window closed
// never touches it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <chrono>

#include <QWidget>

#include "Core/Replay/ReplayProgress.h"
#include "Core/Replay/ReplaySettings.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vc::core::replay {
class ReplayEngine;
struct ReplayResult;
}

namespace vc::app::autostrategies {
class ScheduleEditor;
}
namespace vc::app::settings {
class FilePicker;
}

namespace vc::app::replay {

class NumberField;
class ReplayResultsView;

class ReplayWindow final : public QWidget {
public:
    struct Inputs {
        std::filesystem::path DataFolder;           // where "replay-folder.txt" lives
        settings::FilePicker* Picker = nullptr;  // the desktop's pickers when null
        std::string Instrument;                     // the chart's symbol; "MES" when empty
    };

    static constexpr int DefaultWidth = 1240;
    static constexpr int DefaultHeight = 860;
    static constexpr int MinimumWidth = 980;
    static constexpr std::string_view FirstStatus =
        "Ajusta los parámetros y pulsa Ejecutar. La primera vez construye las velas desde los ticks (unos segundos); "
        "después, cambiar parámetros es casi inmediato.";

    explicit ReplayWindow(Inputs inputs, QWidget* parent = nullptr);
    ~ReplayWindow() override;

    core::replay::ReplaySettings ReadSettings() const;
    // "Ejecutar": checks the fields and starts a run unless one is running.
    void Run();
    // "Cancelar": asks the running run to stop.
    void Cancel();
    // "Exportar…": the fields as a strategy preset file.
    void Export();
    // "Elegir…": the tape folder from the folder picker.
    void Browse();
    void ShowResult(const core::replay::ReplayResult& result, const core::replay::ReplaySettings& settings);

    bool Running() const noexcept { return run_ != nullptr; }

    // Called on the UI thread with each progress report the window shows.
    std::function<void(const core::replay::ReplayProgress&)> ProgressShown;

    // "30s", "1min", "1h", "1d".
    static std::string TimeframeName(std::int32_t seconds);

    QLineEdit* FolderBox() const noexcept { return folder_; }
    QLineEdit* InstrumentBox() const noexcept { return instrument_; }
    QDateEdit* FromBox() const noexcept { return from_; }
    QDateEdit* ToBox() const noexcept { return to_; }
    QComboBox* TimeframeList() const noexcept { return timeframe_; }
    autostrategies::ScheduleEditor* ScheduleBox() const noexcept { return schedule_; }
    // The numeric field of a label of the field table; null for another label.
    NumberField* Number(std::string_view label) const;
    QPushButton* RunButton() const noexcept { return run_button_; }
    QPushButton* ExportButton() const noexcept { return export_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }
    QPushButton* BrowseButton() const noexcept { return browse_; }
    QProgressBar* Progress() const noexcept { return progress_; }
    QLabel* Status() const noexcept { return status_; }
    ReplayResultsView* Results() const noexcept { return results_; }
    // The engine, shared with a running run.
    std::weak_ptr<core::replay::ReplayEngine> Engine() const { return engine_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct RunState;
    void SetStatus(const std::string& text);
    // The tick size and point value of the instrument typed, in the fields the user has not
    // changed.
    void FollowInstrument();
    void RunEnded();
    settings::FilePicker& Picker() const;

    Inputs inputs_;
    std::shared_ptr<core::replay::ReplayEngine> engine_;
    std::shared_ptr<RunState> run_;  // present while a run is in progress

    QLineEdit* folder_ = nullptr;
    QPushButton* browse_ = nullptr;
    QLineEdit* instrument_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QComboBox* timeframe_ = nullptr;
    autostrategies::ScheduleEditor* schedule_ = nullptr;
    std::vector<std::pair<std::string, NumberField*>> numbers_;
    QPushButton* run_button_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    ReplayResultsView* results_ = nullptr;
};

}  // namespace vc::app::replay
