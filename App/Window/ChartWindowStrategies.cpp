// The chart window's automatic strategies: one list for the main chart and one for each side pane
// with a trading panel, their rows in the chart's legend, "Estrategias…" in the chart's context
// menu, their messages as notices and alert-log lines, and the replay-aware clock.

#include <QVBoxLayout>

#include "App/AutoStrategies/ChartStrategies.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Trading/TradingPanel.h"
#include "App/Trading/UiExecutor.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/DataFolder.h"
#include "Core/Indicators/Structure/StrongObIndicator.h"
#include "Core/Strategies/ChartStrategyList.h"

namespace vc::app {

namespace {

// Falls back to default settings both when the indicator is not on the chart and when its entry
// holds settings of another type.
core::indicators::StrongObSettings StrongObOf(const core::indicators::ActiveIndicators& indicators) {
    if (const auto* entry = indicators.Find(core::indicators::StrongObIndicator::IndicatorKey))
        if (const auto* settings = entry->Settings.TryAs<core::indicators::StrongObSettings>()) return *settings;
    return {};
}

}  // namespace

// Fills strategies_ so that the index is the chart number: 0 for the main chart and i + 1 for side
// pane i. It only appends, so it must run once, after the charts, legends and side panes exist.
void ChartWindow::BuildStrategies() {
    // Panel and engine come as functions and are asked again at each use, so the strategies follow
    // the window's current panel and engine instead of keeping the ones present at build time.
    const auto make = [this](int chart, chart::IndicatorLegend* legend, chart::FootprintChartControl* control,
                             std::function<trading::TradingPanel*()> panel,
                             std::function<std::shared_ptr<core::chart::ChartEngine>()> engine) {
        autostrategies::ChartStrategies::Inputs in;
        in.StorePath = StrategiesPath(chart);
        in.Host = legend ? legend->StrategyRows() : nullptr;
        in.Chart = [this, chart, panel, engine]() -> std::optional<core::strategies::StrategyChart> {
            trading::TradingPanel* trading = panel();
            // With no panel there is nothing to trade through, so the strategies get no chart at
            // all.
            if (!trading) return std::nullopt;
            core::strategies::StrategyChart c;
            c.Label = instrument_.Symbol;
            c.Snapshot = [engine] {
                // The local shared pointer keeps the engine alive until Latest() has returned,
                // even if the window swaps engines meanwhile.
                const auto e = engine();
                return e ? e->Latest() : nullptr;
            };
            c.StrongObSettings = [this, chart] { return StrongObSettingsOf(chart); };
            // A borrowed pointer into the panel: it is valid only while that panel lives, which is
            // why the chart description is built afresh on each call.
            c.Trading = &trading->Model();
            c.ApplyStrongOb = [this, chart](const core::indicators::StrongObSettings& s) {
                return ApplyStrongObToChart(chart, s);
            };
            return c;
        };
        // Dollars of the Interactive Brokers account, whatever the panel sends to.
        in.Funds = [this]() -> std::optional<double> {
            return inputs_.Ibkr ? inputs_.Ibkr->AvailableFundsDollars() : std::nullopt;
        };
        in.Log = [this](const std::string& text) { ReportStrategy(text); };
        in.Owner = [this]() -> QWidget* { return this; };
        // Goes through the window on each call, so a replay clock set after this point still takes
        // effect.
        in.Clock = [this] { return ReplayAwareNow(); };
        in.FastMode = [this] { return IsReplayDriven(); };
        in.Ui = trading::UiExecutor(this);
        auto strategies = std::make_unique<autostrategies::ChartStrategies>(std::move(in));
        if (control) {
            control->SetShowStrategiesItem(true);
            // The raw pointer stays valid after the move below, since moving a unique_ptr leaves
            // the object where it is; strategies_ must keep that object while the chart can still
            // emit the signal.
            connect(control, &chart::FootprintChartControl::StrategiesRequested, this,
                    [list = strategies.get()] { list->OpenCatalogAsync(); });
        }
        strategies_.push_back(std::move(strategies));
    };
    make(0, mainLegend_, mainChart_, [this] { return mainPanel_; }, [this] { return mainEngine_; });
    for (std::size_t i = 0; i < sidePanes_.size(); ++i) {
        chart::SidePane* pane = sidePanes_[i];
        if (!pane->Trading()) {
            // An empty slot keeps the numbering. With two panes of which only the second has a
            // panel, the list is main, null, second pane, and chart 2 still finds its own
            // strategies.
            strategies_.push_back(nullptr);
            continue;
        }
        make(static_cast<int>(i) + 1, pane->Legend(), pane->Chart(), [pane] { return pane->Trading(); },
             [pane] { return pane->Engine(); });
    }
}

// Gives null both for a number out of range and for a side pane without a trading panel, so
// callers must test the result. The window keeps ownership.
autostrategies::ChartStrategies* ChartWindow::Strategies(int chart) const {
    if (chart < 0 || static_cast<std::size_t>(chart) >= strategies_.size()) return nullptr;
    return strategies_[static_cast<std::size_t>(chart)].get();
}

std::filesystem::path ChartWindow::StrategiesPath(int chart) const {
    std::string key = strategiesKey_;
    // The main chart uses the plain key and the others add their number: key "abc" on chart 2
    // becomes "abc_side2", which keeps their files apart. Changing the suffix would lose sight of
    // the lists already saved.
    if (chart > 0) key += "_side" + std::to_string(chart);
    // The folder of the indicators file comes first, then the given data folder, then the per-user
    // root.
    const std::filesystem::path folder = inputs_.IndicatorsFile ? inputs_.IndicatorsFile->parent_path()
                                         : inputs_.DataFolder  ? *inputs_.DataFolder
                                                               : core::common::DataFolder::Root();
    return folder / core::strategies::ChartStrategyList::FileNameFor(key);
}

void ChartWindow::ReportStrategy(const std::string& text) {
    ShowNotice(QString::fromStdString(text), 12);
    inputs_.Alerts->Record(instrument_.Symbol, text);
}

core::indicators::StrongObSettings ChartWindow::StrongObSettingsOf(int chart) const {
    if (chart == 0) return StrongObOf(indicators_);
    // Side pane numbers start at 1 and the vector at 0, so chart 1 reads sidePanes_[0]. A number
    // past the last pane gets default settings.
    const std::size_t pane = static_cast<std::size_t>(chart - 1);
    return pane < sidePanes_.size() ? StrongObOf(sidePanes_[pane]->Indicators()) : core::indicators::StrongObSettings{};
}

// True means that the chart has the indicator and the settings were handed over, not that they
// reached the disk. On the main chart a missing indicator is not added; the answer is false.
bool ChartWindow::ApplyStrongObToChart(int chart, const core::indicators::StrongObSettings& settings) {
    if (chart > 0) {
        const std::size_t pane = static_cast<std::size_t>(chart - 1);
        return pane < sidePanes_.size() && sidePanes_[pane]->ApplyStrongOb(settings);
    }
    const std::string_view key = core::indicators::StrongObIndicator::IndicatorKey;
    if (!indicators_.Find(key)) return false;
    ApplyFromLegend(indicators_.SetSettings(key, settings));  // a failed save is shown as a notice
    return true;
}

std::chrono::system_clock::time_point ChartWindow::ReplayAwareNow() const {
    return replayClock_ ? replayClock_() : std::chrono::system_clock::now();
}

// Passing an empty function brings back the system clock, because ReplayAwareNow tests it on each
// call.
void ChartWindow::SetReplayClock(std::function<std::chrono::system_clock::time_point()> clock) {
    replayClock_ = std::move(clock);
}

}  // namespace vc::app
