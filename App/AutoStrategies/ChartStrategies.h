#pragma once
// The automatic strategies of one chart on screen: one row per strategy in a panel of the chart's
// indicator legend (status dot, summary, status, Play, Stop, settings, remove), the catalogue and
// the settings dialog to add and change strategies. The list itself (file, managers) is the
// GUI-free ChartStrategyList; its changes rebuild the rows on the UI thread. UI thread.

#include <filesystem>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "Core/Strategies/ChartStrategyList.h"

class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;

namespace vc::app::settings {
class FilePicker;
}

namespace vc::app::autostrategies {

class ChartStrategies {
public:
    using Manager = core::strategies::StrongObStrategyManager;

    static constexpr std::string_view PlayIcon = "M5,3 L12.5,8 L5,13 Z";
    static constexpr std::string_view StopIcon = "M4,4 H12 V12 H4 Z";
    static constexpr std::string_view SettingsIcon = "M2.5,5 H13.5 M2.5,11 H13.5 M10,3 V7 M6,9 V13";
    static constexpr std::string_view RemoveIcon = "M3.5,3.5 L12.5,12.5 M12.5,3.5 L3.5,12.5";
    static constexpr int StatusWidth = 280;

    struct Inputs {
        std::filesystem::path StorePath;
        QVBoxLayout* Host = nullptr;  // receives the rows; lives as long as this list
        Manager::ChartProvider Chart;
        Manager::FundsProvider Funds;
        Manager::LogFunction Log;
        std::function<QWidget*()> Owner;  // the window of the dialogs; none: adding and configuring do nothing
        Manager::ClockFunction Clock;
        Manager::FastModeFunction FastMode;
        boost::asio::any_io_executor Ui;           // the UI thread's executor
        core::strategies::StrategyTimerFactory Timer;  // toolkit timers when empty
        settings::FilePicker* Picker = nullptr;       // the desktop's pickers when null
    };

    explicit ChartStrategies(Inputs inputs);
    ~ChartStrategies();
    ChartStrategies(const ChartStrategies&) = delete;
    ChartStrategies& operator=(const ChartStrategies&) = delete;

    core::strategies::ChartStrategyList& List() noexcept { return *list_; }

    // The catalogue, then the settings dialog of the chosen kind; an accepted strategy is added
    // stopped and saved.
    void OpenCatalogAsync();
    // The settings dialog of the strategy; accepted settings go to the manager (which saves).
    void ConfigureAsync(Manager* manager);
    void RemoveAsync(Manager* manager);
    // Stops and resets every strategy (a replay went back to its start).
    void ResetForReplayAsync();

    // Clears the host and shows the header and one row per strategy (nothing without strategies).
    void Rebuild();
    QWidget* RowFor(const Manager& manager);
    static QPushButton* SymbolButton(std::string_view iconPath, const QString& tooltip);

private:
    void ClearHost();
    // Whether a strategy of that kind may not be added; the reason goes to the log.
    bool Refused(std::string_view key);

    Inputs inputs_;
    std::unique_ptr<core::strategies::ChartStrategyList> list_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vc::app::autostrategies
