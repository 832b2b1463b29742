#pragma once
// Edits one automatic strategy's settings ("strongob" or "rangos"), adding or editing: the fields
// of its kind with help balloons, the Madrid schedule, the risk limits, and for Strong OB the
// import of a preset exported by the backtest window, whose detection parameters go to the chart's
// Strong OB indicator on acceptance. UI thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QDialog>

#include "Core/AutoStrategies/AutoStrategySettings.h"
#include "Core/Indicators/Structure/StrongObSettings.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace vc::app::replay {
class NumberField;
}
namespace vc::app::settings {
class FilePicker;
}

namespace vc::app::autostrategies {

class ScheduleEditor;

class StrongObSettingsDialog final : public QDialog {
public:
    using Settings = core::autostrategies::AutoStrategySettings;
    // Applies detection parameters to the chart; a warning text when it could not.
    using ApplyFunction = std::function<std::optional<std::string>(const core::indicators::StrongObSettings&)>;
    using Done = std::function<void(std::optional<Settings>)>;

    static constexpr int Width = 720;
    static constexpr std::string_view ErrorColor = "#f85149";
    static constexpr std::string_view WarningColor = "#d29922";
    static constexpr std::string_view ImportedColor = "#3fb950";

    StrongObSettingsDialog(QWidget* owner, const Settings& settings, bool adding, ApplyFunction apply,
                           settings::FilePicker& picker);

    // Shows the dialog modal over the owner and returns at once; `done` gets the settings, or none
    // when it was cancelled or closed. The dialog deletes itself afterwards.
    static StrongObSettingsDialog* ShowAsync(QWidget* owner, const Settings& settings, bool adding,
                                             ApplyFunction apply, Done done, settings::FilePicker* picker = nullptr);

    // One number box of the dialog, at least 34 high.
    static replay::NumberField* Field(std::string format, double minimum, double maximum, double step, double value);

    // Whether imported detection parameters are ones the backtest window can hold: numbers within
    // its fields' bounds and the three colours as "#AARRGGBB".
    static bool AcceptsOb(const core::indicators::StrongObSettings& ob);

    // The settings the controls describe.
    Settings Read() const;
    void ImportAsync();
    void Accept();

    const std::optional<Settings>& Result() const noexcept { return result_; }
    bool IsRanges() const noexcept { return ranges_; }

    replay::NumberField* Contracts() const noexcept { return contracts_; }
    replay::NumberField* RiskReward() const noexcept { return riskReward_; }
    replay::NumberField* MaxIdleCandles() const noexcept { return maxIdle_; }
    replay::NumberField* MaxLiveOrders() const noexcept { return maxLive_; }
    replay::NumberField* MaxNewOrdersPerCandle() const noexcept { return perCandle_; }
    replay::NumberField* MarginPerContract() const noexcept { return margin_; }
    replay::NumberField* DailyLossLimit() const noexcept { return dailyLoss_; }
    replay::NumberField* MinTouches() const noexcept { return minTouches_; }
    QCheckBox* FalseBreakouts() const noexcept { return falseBreakouts_; }
    QCheckBox* Breakouts() const noexcept { return breakouts_; }
    QCheckBox* TradeRange() const noexcept { return tradeRange_; }
    ScheduleEditor* Schedule() const noexcept { return schedule_; }
    QLabel* ScheduleError() const noexcept { return scheduleError_; }
    QLabel* ImportLine() const noexcept { return importLine_; }
    QPushButton* AcceptButton() const noexcept { return accept_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }
    QPushButton* ImportButton() const noexcept { return import_; }  // null for ranges

private:
    void Fill(const Settings& settings);
    void ShowImportLine(const QString& text, std::string_view colour);

    Settings working_;
    bool ranges_;
    ApplyFunction apply_;
    settings::FilePicker& picker_;
    std::optional<core::indicators::StrongObSettings> pendingOb_;
    bool warned_ = false;
    std::optional<Settings> result_;

    replay::NumberField* contracts_ = nullptr;
    replay::NumberField* riskReward_ = nullptr;
    replay::NumberField* maxIdle_ = nullptr;
    replay::NumberField* maxLive_ = nullptr;
    replay::NumberField* perCandle_ = nullptr;
    replay::NumberField* margin_ = nullptr;
    replay::NumberField* dailyLoss_ = nullptr;
    replay::NumberField* minTouches_ = nullptr;
    QCheckBox* falseBreakouts_ = nullptr;
    QCheckBox* breakouts_ = nullptr;
    QCheckBox* tradeRange_ = nullptr;
    ScheduleEditor* schedule_ = nullptr;
    QLabel* scheduleError_ = nullptr;
    QLabel* importLine_ = nullptr;
    QPushButton* accept_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* import_ = nullptr;
};

}  // namespace vc::app::autostrategies
