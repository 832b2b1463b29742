#pragma once
// One of the two side charts of a chart window ("pane_top", "pane_bottom"): a smaller chart of the
// window's instrument at a longer timeframe, with its own engine, chart, indicator list and file,
// legend, loading shield, gamma feed, and a header row with the symbol, timeframe chips, "Auto"
// button, panel settings button and history-days selector. The window owns the pane's place in
// its chart group (pinned or following timeframe, history days) and answers the header's events.
// UI thread, except the engine's Published handler, which only hands counts to the shield.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QFrame>
#include <QString>
#include <boost/signals2/connection.hpp>

#include "Core/Common/LocalTime.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace vc::core::chart {
class ChartEngine;
}
namespace vc::core::diagnostics {
class RenderStats;
}
namespace vc::core::indicators {
struct StrongObSettings;
}
namespace vc::app::gamma {
class GammaController;
}
namespace vc::app::trading {
class TradingPanel;
}

namespace vc::app::chart {

class AutoFollowButton;
class DrawingToolbar;
class FootprintChartControl;
class IndicatorLegend;
class LoadingShield;
class PanelSettingsButton;
class TimeframeChips;

class SidePane final : public QFrame {
    Q_OBJECT
public:
    static constexpr double InitialZoom = 0.35;
    static constexpr int SideIndicatorsRepaint = 121;

    struct Options {
        core::market::Instrument Instrument;
        core::market::Timeframe Timeframe;
        // The window's measurement probe: gets every frame's draw time; none in normal use.
        std::shared_ptr<core::diagnostics::RenderStats> MeasurementProbe;
        bool ShowContractNumbers = true;
        // The file the pane saves its list to (only the main window has one), and the file a pane
        // without one reads its starting list from.
        std::optional<std::filesystem::path> OwnIndicatorsFile;
        int PublishIntervalMs = 33;
        std::optional<std::filesystem::path> FallbackIndicatorsFile;
        int DefaultAveragePeriod = 34;
        // The local time the engine's heads-up display reads; the computer's when empty.
        std::function<core::common::LocalDateTime()> LocalNow;
    };

    explicit SidePane(Options options, QWidget* parent = nullptr);
    ~SidePane() override;

    // Makes the list the pane's: engine, legend, the chart's candle-range, trades and bar-timer
    // settings, gamma feed; with `save` and an own file, writes it there (errors reach the caller).
    void Apply(core::indicators::ActiveIndicators list, bool save);
    // Replaces the settings of the "strong_ob" entry and saves; false when the list has none.
    bool ApplyStrongOb(const core::indicators::StrongObSettings& settings);
    // A new symbol: the caption and the gamma feed follow it (the caller restarts the feed).
    void ShowSymbol(const core::market::Instrument& instrument);
    // Stores the timeframe and the days (1 … 3650, else the timeframe's default), refills the
    // selector and reconfigures the gamma feed; the engine is left to the caller's feed restart.
    void ShowHistoryDays(const core::market::Timeframe& timeframe, int days);
    void RefreshHistorySelector();
    void OnHistorySelected(int index);
    // The settings dialog of one entry over the window: edits preview without saving, accepting
    // saves, anything else restores the opening settings.
    void OpenSettings(const std::string& instanceId);
    void ConfigureGamma();
    // Binds the pane's chart to its trading panel both ways, as the main chart is bound; the panel
    // sits hidden in a scroll host over the chart, so the pane trades from its chart only. The
    // panel's chart-order refusals go to `onRejected`.
    void AttachTrading(trading::TradingPanel* panel, std::function<void(const QString&)> onRejected);

    const std::shared_ptr<core::chart::ChartEngine>& Engine() const noexcept { return engine_; }
    FootprintChartControl* Chart() const noexcept { return chart_; }
    IndicatorLegend* Legend() const noexcept { return legend_; }
    TimeframeChips* Chips() const noexcept { return chips_; }
    AutoFollowButton* AutoFollow() const noexcept { return autoFollow_; }
    PanelSettingsButton* PanelSettings() const noexcept { return panelSettings_; }
    LoadingShield* Shield() const noexcept { return shield_; }
    QLabel* Caption() const noexcept { return caption_; }
    QComboBox* HistorySelector() const noexcept { return historySelector_; }
    // The least width at which the header's first line (caption and chips), the legend's buttons
    // and the drawing tools are whole; WholeWidthChanged follows it.
    int WholeWidth() const;
    trading::TradingPanel* Trading() const noexcept { return trading_; }
    QScrollArea* TradingHost() const noexcept { return tradingHost_; }
    gamma::GammaController* Gamma() const noexcept { return gamma_.get(); }
    const core::market::Instrument& Symbol() const noexcept { return instrument_; }
    const core::market::Timeframe& Timeframe() const noexcept { return timeframe_; }
    int HistoryDays() const noexcept { return historyDays_; }
    const core::indicators::ActiveIndicators& Indicators() const noexcept { return indicators_; }
    const std::optional<std::filesystem::path>& OwnIndicatorsFile() const noexcept { return ownIndicatorsFile_; }

Q_SIGNALS:
    void WholeWidthChanged();
    void HistoryDaysChosen(int days);
    // A list the user changed could not be saved (the message says why); the change still acts.
    void SaveFailed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Applies with saving; a failed save is reported through SaveFailed.
    void ApplyAndSave(core::indicators::ActiveIndicators list);

    core::market::Instrument instrument_;
    core::market::Timeframe timeframe_;
    int historyDays_ = 0;
    core::indicators::ActiveIndicators indicators_;
    std::optional<std::filesystem::path> ownIndicatorsFile_;
    bool suppressHistorySelection_ = false;

    static constexpr int LegendMargin = 8;
    int wholeWidth_ = 0;  // as last told

    QLabel* caption_ = nullptr;
    QWidget* headerLead_ = nullptr;
    QWidget* headerTail_ = nullptr;
    DrawingToolbar* tools_ = nullptr;
    IndicatorLegend* legend_ = nullptr;
    TimeframeChips* chips_ = nullptr;
    AutoFollowButton* autoFollow_ = nullptr;
    PanelSettingsButton* panelSettings_ = nullptr;
    QComboBox* historySelector_ = nullptr;
    LoadingShield* shield_ = nullptr;
    FootprintChartControl* chart_ = nullptr;
    std::shared_ptr<core::chart::ChartEngine> engine_;
    std::unique_ptr<gamma::GammaController> gamma_;
    boost::signals2::scoped_connection published_;
    QGridLayout* overlay_ = nullptr;
    QScrollArea* tradingHost_ = nullptr;
    trading::TradingPanel* trading_ = nullptr;
};

}  // namespace vc::app::chart
