/*
 * Tests how closed trades are marked on a chart control fed by a real engine with simulated ticks.
 * The fixture takes the trade's times and prices from the engine's own candles, so the marks fall
 * inside the chart. Each test then sets the settings, calls PrepareFrame and looks at the prepared
 * marks, or moves the mouse over one of them and waits for its tooltip.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QTest>
#include <QToolTip>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintDrawOperation.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Rendering/TradeMarks.h"

namespace trades_on_chart_control_test {

using namespace std::chrono;
using vc::app::chart::FootprintChartControl;
using vc::core::brokers::ClosedTrade;
using vc::core::chart::ChartEngine;
using vc::core::indicators::TradesOnChartSettings;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::core::rendering::TradeMarks;

namespace {

constexpr double Now = 1704189600.0;

// A chart of 60 one-minute candles on screen, with one real buy from the 4th-last candle to the
// 2nd-last handed over as the journal's trades.
class TradesOnChartControlTest : public ::testing::Test {
protected:
    TradesOnChartControlTest() {
        engine_ = std::make_shared<ChartEngine>(Instruments::Get("ES"), Timeframes::M1, 0);
        vc::core::chart::SimulatedTickSource source(Instruments::Get("ES"), 5);
        engine_->PostTicks(std::make_shared<const std::vector<vc::core::market::Tick>>(
            source.InitialTicks(Timeframes::M1, 60, Now, 30)));
        // Waits for the engine's snapshot after the ticks were posted. The trade below is built
        // from its candles, so this cannot move further down.
        const auto snapshot = engine_->FlushAsync().get();
        const auto& candles = snapshot->Candles;
        const int count = candles.Count();
        trade_.Symbol = trade_.TradedSymbol = "ES";
        // With 60 candles the entry is at index 56 and the exit at index 58, both at the close of
        // their candle.
        trade_.EntryTime = candles[count - 4].OpenTime();
        trade_.EntryPrice = candles[count - 4].Close();
        trade_.ExitTime = candles[count - 2].OpenTime();
        trade_.ExitPrice = candles[count - 2].Close();
        trade_.TickSize = 0.25;
        trade_.PointValue = 50;
        trade_.Quantity = 1;
        trade_.IsBuy = true;
        // Makes the trade one that ShowReal can hide, which the first test relies on.
        trade_.IsReal = true;
        host_.resize(900, 600);
        chart_ = new FootprintChartControl(&host_);
        chart_->setGeometry(host_.rect());
        chart_->Attach(engine_);
        chart_->SetClosedTrades({trade_});
        host_.show();
        // Lets the show and resize events through, so the control has its size before a frame is
        // prepared.
        QCoreApplication::processEvents();
    }
    // The engine is stopped here, before the members go. host_ is declared after engine_, so it is
    // destroyed first and takes the chart with it while the engine object still exists.
    ~TradesOnChartControlTest() override { engine_->Dispose(); }

    // Runs the UI thread until the tooltip shows or hides (it fades out), for at most two seconds.
    static bool TooltipBecomes(bool visible) {
        const auto until = steady_clock::now() + seconds(2);
        // Tooltips appear and fade on timers, so events have to be handled while waiting. Past the
        // limit the last state decides the result.
        while (QToolTip::isVisible() != visible && steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(milliseconds(2));
        }
        return QToolTip::isVisible() == visible;
    }

    std::shared_ptr<ChartEngine> engine_;
    ClosedTrade trade_;
    QWidget host_;
    // Owned by host_ as its parent, so it is never deleted here.
    FootprintChartControl* chart_;
};

TEST_F(TradesOnChartControlTest, TheMarksShowWhileAVisibleInstanceIsInTheSet) {
    auto op = chart_->PrepareFrame();
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->Trades);  // no "trades_on_chart" in the set
    EXPECT_TRUE(chart_->TradeMarksShown().empty());

    chart_->SetTradesOnChart(TradesOnChartSettings{});
    op = chart_->PrepareFrame();
    ASSERT_TRUE(op && op->Trades);
    ASSERT_EQ(op->Trades->Marks->size(), 1u);
    EXPECT_EQ((*op->Trades->Marks)[0].Trade, trade_);
    EXPECT_EQ(*op->Trades->Settings, TradesOnChartSettings{});
    // The entry is the earlier candle and so has to lie to the left of the exit.
    EXPECT_LT((*op->Trades->Marks)[0].EntryX, (*op->Trades->Marks)[0].ExitX);

    TradesOnChartSettings realHidden;
    realHidden.ShowReal = false;
    chart_->SetTradesOnChart(realHidden);
    // The one trade is real, so hiding real trades leaves no mark, and the frame then carries no
    // Trades at all instead of an empty list.
    EXPECT_FALSE(chart_->PrepareFrame()->Trades);
    chart_->SetTradesOnChart(std::nullopt);
    chart_->SetClosedTrades({});
    EXPECT_FALSE(chart_->PrepareFrame()->Trades);
}

TEST_F(TradesOnChartControlTest, AHoveredMarkShowsItsTooltip) {
    chart_->SetTradesOnChart(TradesOnChartSettings{});
    // The marks have pixel positions, so a frame is prepared before they are read and hovered.
    chart_->PrepareFrame();
    ASSERT_EQ(chart_->TradeMarksShown().size(), 1u);
    const auto mark = chart_->TradeMarksShown()[0];
    ASSERT_GT(mark.EntryX, 10);
    // Three pixels off the entry point, to show that the mark also reacts close by.
    const QPoint entry(static_cast<int>(mark.EntryX + 3), static_cast<int>(mark.EntryY - 3));
    QTest::mouseMove(chart_, entry);
    // The control's own text is compared right after the move; the tooltip window may come later
    // and is waited for.
    EXPECT_EQ(chart_->Tooltip(), TradeMarks::TooltipOf(trade_));
    ASSERT_TRUE(TooltipBecomes(true));
    EXPECT_EQ(QToolTip::text().toStdString(), TradeMarks::TooltipOf(trade_));
    EXPECT_NE(QToolTip::text().indexOf("Compra 1 ES · REAL"), -1);

    // Away from the marks the tooltip goes.
    QTest::mouseMove(chart_, QPoint(entry.x(), entry.y() > 300 ? 30 : 560));
    EXPECT_EQ(chart_->Tooltip(), "");
    EXPECT_TRUE(TooltipBecomes(false));
}

}  // namespace

}  // namespace trades_on_chart_control_test
