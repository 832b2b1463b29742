// On simulated data the window's market is one random walk: a view action (a side pane's
// timeframe chip, a chart's "Recargar velas", the main timeframe) draws the charts' history again
// but never moves the price the simulated accounts trade at.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <boost/asio/io_context.hpp>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/SidePane.h"
#include "App/Chart/TimeframeChips.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Trading/TradingPanel.h"
#include "App/Window/ChartWindow.h"
#include "Core/Brokers/ExecutionReport.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Market/PriceMath.h"
#include "Support/Pictures.h"
#include "Support/PumpUiAndIo.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace chart_window_simulated_market_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::core::brokers::Side;
using vc::core::chart::ChartEngine;
using vc::core::market::PriceMath;

// The widest move, in ticks, of one chart's quote and last price from one published snapshot to
// the next that has them (a reset's empty snapshots are passed over, so a rebuild is measured from
// the price before it to the price after it).
class SimulatedMarketQuoteWatch {
public:
    SimulatedMarketQuoteWatch(ChartEngine& engine, double tickSize) : tickSize_(tickSize) {
        connection_ = engine.Published.connect([this](const ChartEngine::SnapshotPtr& snapshot) {
            std::lock_guard lock(mutex_);
            Note(snapshot->Bid, bid_);
            Note(snapshot->LastPrice, last_);
        });
    }
    int WidestMove() const {
        std::lock_guard lock(mutex_);
        return widest_;
    }

private:
    void Note(std::optional<double> price, std::optional<std::int32_t>& previous) {
        if (!price) return;
        const std::int32_t ticks = PriceMath::PriceToTicks(*price, tickSize_);
        if (previous) widest_ = std::max(widest_, std::abs(ticks - *previous));
        previous = ticks;
    }

    const double tickSize_;
    mutable std::mutex mutex_;
    std::optional<std::int32_t> bid_;
    std::optional<std::int32_t> last_;
    int widest_ = 0;
    boost::signals2::scoped_connection connection_;
};

QPushButton* SimulatedMarketChip(vc::app::chart::TimeframeChips* row, const QString& label) {
    for (QPushButton* chip : row->Chips())
        if (chip->text() == label) return chip;
    return nullptr;
}

void TriggerSimulatedMarketMenuEntry(vc::app::chart::FootprintChartControl* chart, const QString& text) {
    std::unique_ptr<QMenu> menu(chart->BuildContextMenu(10, 10));
    for (QAction* action : menu->actions())
        if (action->text() == text) return action->trigger();
    ADD_FAILURE() << "no entry " << text.toStdString();
}

// A long with its stop and target in the main panel and a short in the top pane's panel; every
// side pane's chip clicked, every chart reloaded, the main timeframe changed: no chart's quote or
// last price ever leaves the walk by more than a few ticks, and no order fills.
TEST(ChartWindowSimulatedMarketTest, ViewActionsNeverMoveThePriceTheSimulatedAccountsTradeAt) {
    const vc::test::ThemedApplication theme;
    vc::test::TempFolder folder;
    boost::asio::io_context io;
    vc::app::connections::IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    auto journal = std::make_shared<vc::core::journal::TradeJournal>(folder.Path() / "trades.json");
    // Declared before the window, which stops their engines and panels first.
    std::vector<std::unique_ptr<SimulatedMarketQuoteWatch>> watches;
    int fills = 0;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.Journal = journal;
    inputs.SimulationSeed = 3;
    inputs.TradingPanelSetup = [&io](vc::app::trading::TradingPanelInputs& in) { in.Ui = io.get_executor(); };
    auto window = std::make_unique<ChartWindow>(inputs);
    window->resize(1280, 800);
    window->ToggleTradingPanel();
    window->show();
    const auto until = [&io](auto condition) { return vc::test::PumpUiAndIoUntil(io, condition); };
    const double tick = window->Instrument().TickSize;
    watches.push_back(std::make_unique<SimulatedMarketQuoteWatch>(window->MainEngine(), tick));
    for (int pane = 0; pane < 2; ++pane)
        watches.push_back(std::make_unique<SimulatedMarketQuoteWatch>(*window->Side(pane)->Engine(), tick));

    // A long in the main panel and a short in the top pane's panel, each with its stop and target
    // far beyond what the walk covers in the test's few seconds.
    vc::app::trading::TradingPanel* main = window->MainTradingPanel();
    vc::app::trading::TradingPanel* top = window->Side(0)->Trading();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(top, nullptr);
    for (auto* panel : {main, top})
        panel->Model().ExecutionReported.connect([&fills](const vc::core::brokers::ExecutionReport&) { ++fills; });
    const auto open = [&](vc::app::trading::TradingPanel* panel, const ChartEngine& engine, Side side) {
        auto& model = panel->Model();
        EXPECT_TRUE(until([&] {
            const auto quote = engine.Latest();
            return model.Session() && model.Session()->Armed() && !model.Busy() && quote->Bid && quote->Ask;
        }));
        panel->BracketBox()->setChecked(true);
        panel->StopBox()->setValue(200);
        panel->TargetBox()->setValue(400);
        model.SendMarket(side);
        EXPECT_TRUE(until([&] {
            const auto latest = model.Session()->Latest();
            return latest && latest->PositionQuantity != 0 && latest->Orders->size() == 2;
        }));
        return model.Session()->Latest();
    };
    const auto mainBefore = open(main, window->MainEngine(), Side::Buy);
    const auto topBefore = open(top, *window->Side(0)->Engine(), Side::Sell);
    ASSERT_TRUE(mainBefore && topBefore);
    ASSERT_EQ(fills, 2);

    // Each action covers the charts it rebuilds; the next one waits until they show again.
    const auto rebuilt = [&](const char* action) {
        SCOPED_TRACE(action);
        EXPECT_TRUE(until([&] {
            return window->MainShield()->isHidden() && window->Side(0)->Shield()->isHidden() &&
                   window->Side(1)->Shield()->isHidden();
        }));
    };
    const auto keep = [&](const char* when) {
        if (!std::getenv("VC_PICTURES_DIR")) return;
        const auto painted = window->MainChart()->FramesPainted();
        until([&] { return window->MainChart()->FramesPainted() > painted + 1; });
        vc::test::KeepPicture(window->grab().toImage(),
                              ("simulated-market-" + std::to_string(window->width()) + "-" + when + ".png").c_str());
    };
    keep("before");
    bool pictured = false;
    for (int pane = 0; pane < 2; ++pane) {
        std::vector<QString> labels;
        for (QPushButton* chip : window->Side(pane)->Chips()->Chips()) labels.push_back(chip->text());
        for (const QString& label : labels) {
            QPushButton* chip = SimulatedMarketChip(window->Side(pane)->Chips(), label);
            ASSERT_NE(chip, nullptr) << label.toStdString();
            const std::string shown(window->Side(pane)->Engine()->Latest()->Timeframe.Code);
            chip->click();
            rebuilt(label.toStdString().c_str());
            if (!pictured && window->Side(pane)->Engine()->Latest()->Timeframe.Code != shown) {
                keep("after-chip");
                pictured = true;
            }
        }
        TriggerSimulatedMarketMenuEntry(window->Side(pane)->Chart(), QStringLiteral("Recargar velas"));
        rebuilt("Recargar velas del panel");
    }
    TriggerSimulatedMarketMenuEntry(window->MainChart(), QStringLiteral("Recargar velas"));
    rebuilt("Recargar velas");
    window->resize(1920, 1080);
    keep("before");
    QPushButton* other = nullptr;
    for (QPushButton* chip : window->MainChips()->Chips())
        if (chip->text().toStdString() != window->Timeframe().Code) other = chip;
    ASSERT_NE(other, nullptr);
    other->click();
    rebuilt("temporalidad principal");
    keep("after-timeframe");
    // The panels take a quote every 250 ms: long enough for each to see the price after the last
    // rebuild.
    const auto settled = steady_clock::now() + milliseconds(300);
    until([&] { return steady_clock::now() >= settled; });

    for (std::size_t i = 0; i < watches.size(); ++i)
        EXPECT_LE(watches[i]->WidestMove(), 20) << "chart " << i;
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(journal->Trades().size(), 0u);
    for (const auto& [panel, before] : {std::pair(main, mainBefore), std::pair(top, topBefore)}) {
        const auto after = panel->Model().Session()->Latest();
        EXPECT_EQ(after->PositionQuantity, before->PositionQuantity);
        ASSERT_EQ(after->Orders->size(), 2u);
        for (std::size_t o = 0; o < 2; ++o) EXPECT_EQ((*after->Orders)[o].OrderId, (*before->Orders)[o].OrderId);
    }
    window->CloseConfirmed();
    window.reset();
}

}  // namespace chart_window_simulated_market_test
