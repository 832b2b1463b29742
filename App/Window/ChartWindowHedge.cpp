// The chart window's automatic-strategy services and the hedge of the main window.

#include <memory>
#include <string>
#include <vector>

#include "App/Window/ChartWindow.h"
#include "App/Chart/SidePane.h"
#include "App/Trading/TradingPanel.h"
#include "App/Trading/UiExecutor.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Hedge/HedgeRealStateStore.h"
#include "Core/Hedge/HedgeSettingsStore.h"
#include "Core/Strategies/HedgeRoute.h"
#include "Core/Strategies/HedgeStrategyManager.h"

namespace vc::app {

// Sets up the main window's automatic strategies by handing the hedge manager what it works with:
// its settings and real-state stores, a source of chart snapshots, a text reporter, an order route
// and a UI executor. The manager pulls the snapshots through a callback, the main chart first and
// then the side panes.
void ChartWindow::BuildHedge() {
    // Only the main window runs the hedge, and its files live in the per-user data folder.
    if (!inputs_.IsMain || !inputs_.DataFolder) return;
    const std::filesystem::path settingsFile =
        *inputs_.DataFolder / std::string(core::hedge::HedgeSettingsStore::FileName);
    // Before the engine has published, this gives an empty snapshot for the current symbol and
    // timeframe, so the main chart is at index 0 in every case.
    const auto newestMain = [this] {
        core::chart::ChartEngine::SnapshotPtr snapshot = mainEngine_->Latest();
        if (!snapshot)
            snapshot = std::make_shared<const core::chart::ChartSnapshot>(
                core::chart::ChartSnapshot::EmptyFor(instrument_, timeframe_));
        return snapshot;
    };
    // The route needs the panel's model, so none is made without a panel; the manager is built all
    // the same.
    if (mainPanel_) hedgeRoute_ = std::make_shared<core::strategies::HedgeRoute>(mainPanel_->Model(), newestMain);
    hedge_ = std::make_unique<core::strategies::HedgeStrategyManager>(
        core::hedge::HedgeSettingsStore(settingsFile),
        [this, newestMain] {
            std::vector<core::strategies::HedgeStrategyManager::SnapshotPtr> panels{newestMain()};
            // A pane without a snapshot is left out, so positions after the first do not identify
            // a pane.
            for (chart::SidePane* pane : sidePanes_)
                if (auto snapshot = pane->Engine()->Latest()) panels.push_back(std::move(snapshot));
            return panels;
        },
        [this](const std::string& text) { ReportStrategy(text); }, hedgeRoute_,
        std::make_unique<core::hedge::HedgeRealStateStore>(settingsFile.parent_path() / "hedge-real.json"),
        core::strategies::HedgeStrategyManager::Services{trading::UiExecutor(this), nullptr});
}

}  // namespace vc::app
