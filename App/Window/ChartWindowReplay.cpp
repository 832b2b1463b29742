// The chart window's replay mode: entering a replay of recorded tick tapes, the replay bar, the
// replay clock, the trading panels' replay accounts and their quotes, and rewinding.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include <QComboBox>
#include <QVBoxLayout>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Window/ChartWindow.h"
#include "App/Window/TickerBox.h"
#include "App/Feeds/ReplayFeedDriver.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "App/Replay/ReplayBar.h"
#include "App/AutoStrategies/ChartStrategies.h"
#include "App/Trading/TradingPanel.h"
#include "App/Trading/UiExecutor.h"
#include "Core/Common/AppLog.h"
#include "Core/Strategies/ChartStrategyList.h"
#include "Core/Chart/ChartGroup.h"
#include "Core/Market/Tick.h"
#include "Core/Panel/TradingPanelModel.h"
#include "Core/Replay/TickTape.h"

namespace vc::app {

using Models = std::vector<core::panel::TradingPanelModel*>;

struct ChartWindow::ReplayPanels {
    // A copy of the window's panel list, replaced whole; the driver's thread never reads the list
    // the UI thread changes.
    std::atomic<std::shared_ptr<const Models>> Current{std::make_shared<const Models>()};
    // Held shared while a batch is handed out, so that taking it exclusively waits out every batch
    // that may still reach a retired panel.
    std::shared_mutex Feeding;
};

struct ChartWindow::ReplayBarClock {
    // Set once, when the replay starts; read by the render threads and the engines' workers.
    std::atomic<std::shared_ptr<feeds::ReplayFeedDriver>> Driver;

    // The simulated market's clock when the window was given one; set before any reader.
    std::function<double()> Market;

    // The replay's position once it runs, else the market's time.
    std::chrono::system_clock::time_point Now() const {
        if (const std::shared_ptr<feeds::ReplayFeedDriver> driver = Driver.load())
            return std::chrono::system_clock::time_point(driver->Position());
        if (Market)
            return std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(Market())));
        return std::chrono::system_clock::now();
    }
};

void ChartWindow::MakeBarClock() {
    barClock_ = std::make_shared<ReplayBarClock>();
    barClock_->Market = inputs_.SimulationClock;
}

void ChartWindow::UseReplayAwareClock(chart::FootprintChartControl* chart) {
    if (!barClock_) MakeBarClock();
    chart->Renderer().SetClock(
        [clock = barClock_] { return std::chrono::duration<double>(clock->Now().time_since_epoch()).count(); });
}

std::function<core::common::LocalDateTime()> ChartWindow::ReplayAwareLocalClock() {
    if (!barClock_) MakeBarClock();
    return [clock = barClock_] { return core::common::LocalTimeOf(clock->Now()); };
}

void ChartWindow::PublishReplayPanels(bool retire) {
    if (!replayPanels_) return;
    auto models = std::make_shared<Models>();
    if (!retire)
        for (trading::TradingPanel* panel : AllTradingPanels()) models->push_back(&panel->Model());
    replayPanels_->Current.store(std::move(models));
    std::unique_lock wait(replayPanels_->Feeding);
}

void ChartWindow::StartReplay(core::replay::TickTape tape, ReplayTime from, ReplayTime to) {
    if (replay_) return;
    simulated_->Stop();
    replay_ = std::make_shared<feeds::ReplayFeedDriver>(*group_, std::move(tape), instrument_);
    barClock_->Driver.store(replay_);
    SetReplayClock([driver = replay_]() -> std::chrono::system_clock::time_point { return driver->Position(); });
    replayPanels_ = std::make_shared<ReplayPanels>();
    PublishReplayPanels(false);
    // Raised on the driver's thread (or a candle step's), possibly after the window closed: it
    // keeps the published list alive and reads nothing else of the window.
    replay_->TicksPlayed().connect([panels = replayPanels_](const std::vector<core::market::Tick>& batch) {
        std::shared_lock feeding(panels->Feeding);
        const std::shared_ptr<const Models> models = panels->Current.load();
        for (core::panel::TradingPanelModel* model : *models) model->FeedReplayTicks(batch);
    });

    replayBar_ = new replay::ReplayBar(
        replay_, [this] { return timeframe_; }, [this] { RewindReplay(); });
    replayBar_->setObjectName(QStringLiteral("replayBar"));
    // The instrument cannot change during a replay.
    if (symbolBox_) symbolBox_->setEnabled(false);
    if (tickerBox_) tickerBox_->setEnabled(false);
    // Under the menu row and the symbol row.
    auto* root = static_cast<QVBoxLayout*>(layout());
    root->insertWidget(root->count() < 2 ? root->count() : 2, replayBar_);

    UseReplayAccount();
    replay_->Start(timeframe_, from, to);
    ShowFeedStatus(QStringLiteral("● Replay %1").arg(QString::fromStdString(instrument_.Symbol)));
    UpdateTitle();
}

void ChartWindow::UseReplayAccount() {
    if (!replay_) return;
    for (trading::TradingPanel* panel : AllTradingPanels())
        panel->Model().UseReplayAccount(
            [driver = replay_]() -> std::chrono::system_clock::time_point { return driver->Position(); });
}

namespace {

// One list after the other, never two at once; then the replay and its accounts start again. Runs
// on the window's UI executor, which drops it when the window is gone.
boost::asio::awaitable<void> RewindAsync(ChartWindow* window,
                                         std::vector<core::strategies::ChartStrategyList*> lists) {
    for (core::strategies::ChartStrategyList* list : lists) co_await list->ResetForReplayAsync();
    window->ReplayDriver()->Rewind();
    window->UseReplayAccount();
}

}  // namespace

void ChartWindow::RewindReplay() {
    if (!replay_) return;
    std::vector<core::strategies::ChartStrategyList*> lists;
    for (const auto& strategies : strategies_)
        if (strategies) lists.push_back(&strategies->List());
    boost::asio::co_spawn(trading::UiExecutor(this), RewindAsync(this, std::move(lists)), [](std::exception_ptr error) {
        if (error) core::common::AppLog::Error("No se pudo rebobinar el replay", error);
    });
}

}  // namespace vc::app
