// The chart window's automatic strategies: their files, the legend rows, "Estrategias…", the
// chart each strategy trades through and the window's notices, over the simulated account.

#include <gtest/gtest.h>

#include <QMenu>

#include <chrono>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <boost/asio/io_context.hpp>

#include "App/AutoStrategies/ChartStrategies.h"
#include "App/AutoStrategies/StrategyCatalogDialog.h"
#include "App/AutoStrategies/StrongObSettingsDialog.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Indicators/Structure/StrongObIndicator.h"
#include "Support/PumpUiAndIo.h"
#include "Support/FileText.h"
#include "Support/Pictures.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

namespace chart_window_strategies_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::app::autostrategies::StrategyCatalogDialog;
using vc::app::autostrategies::StrongObSettingsDialog;
using vc::app::connections::IbkrConnection;

// Drives chart windows over a temporary data folder to check where strategies are stored, how one
// is added and started, how detection settings reach the chart and how a replay clock takes over.
// Open builds the window from the fixture's members, and the window keeps working with them, so
// they have to outlive it. Nothing advances by itself: Pump moves the Qt and asio work forward,
// and PumpUntil and Dialog repeat it until a result shows. Tests that open several windows close
// and reset one before opening the next.
class ChartWindowStrategiesTest : public ::testing::Test {
protected:
    ChartWindowStrategiesTest() : connection_(std::nullopt, {hours(1), hours(1), seconds(2)}) {}
    // The check covers tests that have already reset the window. Otherwise it is closed and
    // destroyed here, before the members whose addresses it was given.
    ~ChartWindowStrategiesTest() override {
        if (window_) window_->CloseConfirmed();
        window_.reset();
    }
    // Pumps once after construction, so work queued by the constructor gets a turn before the test
    // looks. Assigning window_ destroys an earlier window only after the new one has been built,
    // which is why callers reset it first.
    void Open(bool isMain, bool withIbkr, const std::string& symbol = "ES") {
        ChartWindow::Inputs inputs;
        inputs.Symbol = symbol;
        inputs.IsMain = isMain;
        inputs.Ibkr = withIbkr ? &connection_ : nullptr;
        inputs.Alerts = &alerts_;
        inputs.DataFolder = folder_.Path();
        inputs.IndicatorsFile = folder_ / "indicators.json";
        // Work the trading panel posts to this executor waits in io_ until the fixture pumps it.
        inputs.TradingPanelSetup = [this](vc::app::trading::TradingPanelInputs& in) { in.Ui = io_.get_executor(); };
        window_ = std::make_unique<ChartWindow>(inputs);
        Pump();
    }
    void Pump() { vc::test::PumpUiAndIo(io_); }
    // Pumps about every 10 ms until the condition holds or 20 seconds pass. The condition is
    // evaluated once more for the result, so one that turns true in the last round still counts,
    // and it must be repeatable without side effects.
    template <class Condition>
    bool PumpUntil(Condition condition) {
        const auto until = steady_clock::now() + seconds(20);
        while (!condition() && steady_clock::now() < until) {
            Pump();
            std::this_thread::sleep_for(milliseconds(10));
        }
        return condition();
    }
    // Searches the window's whole child tree and skips hidden dialogs, such as one closed but not
    // yet deleted. If several are visible the last one wins, and a timeout gives null, so callers
    // assert before using the result.
    template <class T>
    T* Dialog() {
        T* found = nullptr;
        PumpUntil([&] {
            for (T* d : window_->findChildren<T*>())
                if (d->isVisible()) found = d;
            return found != nullptr;
        });
        return found;
    }

    // Members are destroyed from the bottom up, so the window goes first and the folder holding
    // its files last.
    vc::test::TempFolder folder_;
    boost::asio::io_context io_;
    IbkrConnection connection_;
    vc::core::alerts::AlertLog alerts_;
    std::unique_ptr<ChartWindow> window_;
};

TEST_F(ChartWindowStrategiesTest, EachChartKeepsItsOwnFileInTheDataFolder) {
    // A main window leaves the symbol out of the name and the others carry it. Chart 0 adds no
    // suffix and a side chart adds its number, so NQ with chart 1 gives
    // strategies_window_NQ_side1.json.
    const struct {
        bool IsMain;
        const char* Symbol;
        int Chart;
        const char* Name;
    } cases[] = {
        {true, "ES", 0, "strategies_main.json"},
        {true, "ES", 2, "strategies_main_side2.json"},
        {false, "MES", 0, "strategies_window_MES.json"},
        {false, "NQ", 1, "strategies_window_NQ_side1.json"},
    };
    for (const auto& k : cases) {
        Open(k.IsMain, false, k.Symbol);
        EXPECT_EQ(window_->StrategiesPath(k.Chart), folder_ / k.Name) << k.Name;
        window_->CloseConfirmed();
        window_.reset();
    }
    Open(false, false);
    EXPECT_NE(window_->Strategies(0), nullptr);
    EXPECT_EQ(window_->Strategies(1), nullptr) << "a side pane without a trading panel has none";
    window_->CloseConfirmed();
    window_.reset();
    // With a connection the side panes have strategies too; without one, chart 0 still had its
    // own.
    Open(false, true);
    for (int chart : {0, 1, 2}) EXPECT_NE(window_->Strategies(chart), nullptr) << chart;
}

TEST_F(ChartWindowStrategiesTest, TheContextEntryAddsAStrategyThatTradesThroughTheChartsPanel) {
    Open(true, true);
    QVBoxLayout* rows = window_->AllLegends()[0]->StrategyRows();
    // Not even the header is present yet: it arrives with the first strategy, taking the count
    // from 0 to 2.
    EXPECT_EQ(rows->count(), 0);
    {
        // The test owns the menu, and the block destroys it before the dialogs open.
        std::unique_ptr<QMenu> menu(window_->MainChart()->BuildContextMenu(10, 10));
        QStringList entries;
        for (const QAction* action : menu->actions()) entries << action->text();
        EXPECT_TRUE(entries.contains(QStringLiteral("Estrategias…"))) << entries.join(" | ").toStdString();
    }
    // Raised directly, without showing the menu. The catalogue opens from this signal, and its
    // first add button leads to the settings dialog, whose acceptance creates the strategy.
    Q_EMIT window_->MainChart()->StrategiesRequested();
    StrategyCatalogDialog* catalogue = Dialog<StrategyCatalogDialog>();
    ASSERT_NE(catalogue, nullptr);
    catalogue->AddButtons()[0]->click();
    StrongObSettingsDialog* settings = Dialog<StrongObSettingsDialog>();
    ASSERT_NE(settings, nullptr);
    settings->AcceptButton()->click();
    Pump();
    vc::test::AllSaved();
    EXPECT_TRUE(std::filesystem::exists(folder_ / "strategies_main.json"));
    ASSERT_EQ(rows->count(), 2) << "the header and one row in the main chart's legend";

    // Play: the window tells, and the strategy's own timer evaluates it against the chart's panel.
    auto& manager = *window_->Strategies(0)->List().Managers()[0];
    // Item 0 is the header, so the strategy's row is item 1. The button is looked up by its object
    // name, which has to stay in step with the legend.
    rows->itemAt(1)->widget()->findChild<QPushButton*>(QStringLiteral("strategyPlay"))->click();
    EXPECT_EQ(window_->NoticeText(), "Estrategia Strong OB en marcha");
    // front() is undefined on an empty log, so this has to be an assertion that stops the test.
    ASSERT_FALSE(alerts_.Entries().empty());
    EXPECT_EQ(alerts_.Entries().front().Message, "Estrategia Strong OB en marcha");
    EXPECT_EQ(alerts_.Entries().front().Symbol, "ES");
    // An evaluation that reached the panel's session: either it refused (status) or it took the
    // traded contract's point value (MES, 5 $ a point, for an ES chart).
    ASSERT_TRUE(PumpUntil([&] { return manager.StatusLine() != "En marcha" || manager.ContractPointValue() == 5; }))
        << manager.StatusLine();
    Pump();
    vc::test::KeepPicture(window_->grab().toImage(), "chart_window_strategy_row.png");
    // A refusal for want of a trading panel would also have ended the wait, so it is ruled out
    // here.
    EXPECT_NE(manager.StatusLine(), "Este gráfico no tiene operativa");
    EXPECT_EQ(manager.TimerInterval(), milliseconds(1000));
}

TEST_F(ChartWindowStrategiesTest, DetectionParametersGoToTheChartsStrongObIndicator) {
    Open(true, false);
    vc::core::indicators::StrongObSettings changed;
    changed.MinObSizeTicks = 9;
    const std::string_view key = vc::core::indicators::StrongObIndicator::IndicatorKey;
    // Takes the indicator off if the chart starts with it, so that the first apply has nothing to
    // change.
    if (window_->Indicators().Find(key))
        window_->ApplyIndicators(window_->Indicators().Remove(key), false);
    // Without the indicator the call returns false and the settings read back as defaults: the
    // refused values are not kept for later.
    EXPECT_FALSE(window_->ApplyStrongObToChart(0, changed));
    EXPECT_EQ(window_->StrongObSettingsOf(0), vc::core::indicators::StrongObSettings{});
    window_->ApplyIndicators(window_->Indicators().Add(key), false);
    // The same call succeeds once the indicator is on the chart, and the change also reaches the
    // indicators file.
    EXPECT_TRUE(window_->ApplyStrongObToChart(0, changed));
    EXPECT_EQ(window_->StrongObSettingsOf(0).MinObSizeTicks, 9);
    // A plain text match, so it depends on the single space the file has after the colon.
    EXPECT_NE(vc::test::ReadSaved(folder_ / "indicators.json").find("\"MinObSizeTicks\": 9"), std::string::npos);
}

TEST_F(ChartWindowStrategiesTest, TheReplayClockDrivesTheStrategies) {
    Open(true, false);
    EXPECT_FALSE(window_->IsReplayDriven());
    // 15:00 UTC on 2 March 2026. The clock returns this fixed instant, so the window's time can be
    // compared exactly.
    const auto replayed = sys_days(2026y / 3 / 2) + hours(15);
    window_->SetReplayClock([replayed] { return replayed; });
    EXPECT_TRUE(window_->IsReplayDriven());
    EXPECT_EQ(window_->ReplayAwareNow(), replayed);
    // A null clock ends the replay state, so IsReplayDriven follows whether a clock is set.
    window_->SetReplayClock(nullptr);
    EXPECT_FALSE(window_->IsReplayDriven());
}

}  // namespace chart_window_strategies_test
