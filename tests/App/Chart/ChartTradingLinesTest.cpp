// The chart control's trading lines under the pointer: which press wins when a drawing tool is
// active, and what a drop that did not move forgets; and frames repainted when only the
// renderer's switches or the amount-privacy switch changed.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTest>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "Core/Brokers/Order.h"
#include "Core/Brokers/TradingSnapshot.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Drawings/DrawingKind.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Rendering/Crosshair.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Rendering/NewestCandleView.h"
#include "Core/Rendering/TradingLineGeometry.h"

namespace chart_trading_lines_test {

using namespace std::chrono;
using vc::app::chart::FootprintChartControl;
using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::core::brokers::TradingLine;
using vc::core::brokers::TradingSnapshot;
using vc::core::chart::ChartEngine;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::core::rendering::TradingLineGeometry;

constexpr double Start = 1704189600.0;

// 60 one-minute ES candles on a 900 × 600 chart that gets no further ticks.
class ChartTradingLinesTest : public ::testing::Test {
protected:
    ChartTradingLinesTest() {
        engine_ = std::make_shared<ChartEngine>(Instruments::Get("ES"), Timeframes::M1, 0);
        vc::core::chart::SimulatedTickSource source(Instruments::Get("ES"), 5);
        engine_->PostTicks(std::make_shared<const std::vector<vc::core::market::Tick>>(
            source.InitialTicks(Timeframes::M1, 60, Start, 30)));
        snapshot_ = engine_->FlushAsync().get();
        host_.resize(900, 600);
        chart_ = new FootprintChartControl(&host_);
        chart_->setGeometry(host_.rect());
        chart_->Attach(engine_);
        host_.show();
        WaitForFrame();
        QObject::connect(chart_, &FootprintChartControl::OrderMoveRequested, chart_,
                         [this](int id, double price) { moves_.emplace_back(id, price); });
        QObject::connect(chart_, &FootprintChartControl::OrderCancelRequested, chart_,
                         [this](int id) { cancels_.push_back(id); });
    }
    ~ChartTradingLinesTest() override {
        vc::core::common::AmountPrivacy::Set(false);
        engine_->Dispose();
    }

    bool WaitForFrame(milliseconds timeout = seconds(3)) {
        const auto before = chart_->FramesPainted();
        const auto until = steady_clock::now() + timeout;
        while (chart_->FramesPainted() == before && steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(milliseconds(2));
        }
        return chart_->FramesPainted() > before;
    }
    // Two working buy limits at a third and at two thirds of the plot's height.
    void ShowOrders() {
        const auto& layout = *chart_->LastLayout();
        const auto priceAt = [&](double y) {
            return vc::core::rendering::Crosshair::At(layout, layout.AxisLeft / 2, y)->Price;
        };
        first_ = Order(11, Side::Buy, OrderKind::Limit, priceAt(layout.PlotHeight / 3), 1);
        second_ = Order(12, Side::Buy, OrderKind::Limit, priceAt(layout.PlotHeight * 2 / 3), 1);
        auto state = std::make_shared<TradingSnapshot>();
        state->Orders = std::make_shared<const std::vector<Order>>(std::vector<Order>{first_, second_});
        chart_->SetTradingState(state);
        chart_->PrepareFrame();
    }
    TradingLine LineOf(int orderId) const {
        for (const TradingLine& line : chart_->CurrentTradingLines())
            if (line.CancelOrderId == orderId) return line;
        ADD_FAILURE() << "no line for " << orderId;
        return {};
    }
    // An order's label where the chart places it: on its line, left of the newest candle it would cover.
    vc::core::rendering::ScreenRect LabelBoxOf(int orderId) const {
        const auto& layout = *chart_->LastLayout();
        const std::vector<TradingLine> lines = chart_->CurrentTradingLines();
        const auto newest =
            vc::core::rendering::NewestCandleView::Of(snapshot_->Candles, snapshot_->LastPrice, layout).InPlot();
        for (const auto& at : TradingLineGeometry::Place(lines, layout, newest))
            if (lines[at.Index].CancelOrderId == orderId)
                return TradingLineGeometry::LabelBox(lines[at.Index], at.LabelY, at.Right);
        ADD_FAILURE() << "no label for " << orderId;
        return {};
    }
    QPoint LabelOf(int orderId) const {
        const auto box = LabelBoxOf(orderId);
        return QPoint(static_cast<int>(box.X + 6), static_cast<int>(box.Y + box.Height / 2));
    }
    QPoint CloseBoxOf(int orderId) const {
        const auto box = TradingLineGeometry::CloseBox(LabelBoxOf(orderId));
        return QPoint(static_cast<int>(box.X + box.Width / 2), static_cast<int>(box.Y + box.Height / 2));
    }
    QPoint RowOf(double price) const {
        const auto& layout = *chart_->LastLayout();
        return QPoint(static_cast<int>(layout.AxisLeft * 0.3),
                      static_cast<int>(layout.PriceToTop(price) + layout.RowHeight / 2));
    }

    std::shared_ptr<ChartEngine> engine_;
    std::shared_ptr<const vc::core::chart::ChartSnapshot> snapshot_;
    QWidget host_;
    FootprintChartControl* chart_;
    Order first_, second_;
    std::vector<std::pair<int, double>> moves_;
    std::vector<int> cancels_;
};

// Switching the style, the footprint mode, the candles' point of control or the privacy switch
// on a chart without new ticks paints a new frame; a repaint with nothing changed paints none.
TEST_F(ChartTradingLinesTest, SwitchesWithoutNewTicksRepaintTheChart) {
    auto& renderer = chart_->Renderer();
    const std::vector<std::pair<const char*, std::function<void()>>> switches = {
        {"line style", [&] { renderer.SetChartStyle(1); }},
        {"Heikin-Ashi", [&] { renderer.SetChartStyle(2); }},
        {"footprint off", [&] { renderer.SetFootprintMode(false); }},
        {"candle point of control", [&] { renderer.SetShowCandlePointOfControl(true); }},
        {"amounts hidden", [] { vc::core::common::AmountPrivacy::Set(true); }},
    };
    for (const auto& [name, change] : switches) {
        change();
        chart_->RequestRepaint(1);
        EXPECT_TRUE(WaitForFrame()) << name;
    }
    const auto painted = chart_->FramesPainted();
    chart_->RequestRepaint(1);
    EXPECT_FALSE(WaitForFrame(milliseconds(300))) << "an equal frame is not painted again";
    EXPECT_EQ(chart_->FramesPainted(), painted);
}

// With a drawing tool chosen, a press on an order's label or close box draws: the order is
// neither dragged nor cancelled. Without a tool the close box cancels.
TEST_F(ChartTradingLinesTest, ADrawingToolTakesThePressBeforeTheOrderLines) {
    ShowOrders();
    chart_->SetTool(vc::core::drawings::DrawingKind::HorizontalLine);
    const QPoint label = LabelOf(11);
    QTest::mousePress(chart_, Qt::LeftButton, {}, label);
    QTest::mouseMove(chart_, label + QPoint(0, 40));
    QTest::mouseRelease(chart_, Qt::LeftButton, {}, label + QPoint(0, 40));
    EXPECT_TRUE(moves_.empty());
    EXPECT_TRUE(chart_->ProvisionalPrices().empty());
    EXPECT_EQ(chart_->Drawings().size(), 1u) << "the press placed the line";

    chart_->SetTool(vc::core::drawings::DrawingKind::HorizontalLine);
    chart_->PrepareFrame();
    QTest::mouseClick(chart_, Qt::LeftButton, {}, CloseBoxOf(12));
    EXPECT_TRUE(cancels_.empty());
    EXPECT_EQ(chart_->Drawings().size(), 2u);

    chart_->PrepareFrame();
    QTest::mouseClick(chart_, Qt::LeftButton, {}, CloseBoxOf(12));
    EXPECT_EQ(cancels_, std::vector<int>{12});
}

// Two working orders at one price: their labels stack apart, and a click on each painted close
// button cancels that order, and each painted label answers for its own order.
TEST_F(ChartTradingLinesTest, ClicksOnStackedLabelsReachTheirOwnOrders) {
    const auto& layout = *chart_->LastLayout();
    const double price = vc::core::rendering::Crosshair::At(layout, layout.AxisLeft / 2, layout.PlotHeight / 2)->Price;
    first_ = Order(11, Side::Buy, OrderKind::Limit, price, 1);
    second_ = Order(12, Side::Buy, OrderKind::Limit, price, 2);
    auto state = std::make_shared<TradingSnapshot>();
    state->Orders = std::make_shared<const std::vector<Order>>(std::vector<Order>{first_, second_});
    chart_->SetTradingState(state);
    const auto find = [&](int orderId) -> std::optional<vc::core::rendering::ScreenRect> {
        const std::string text = TradingLineGeometry::Text(LineOf(orderId));
        const vc::core::rendering::FrameLabels labels = chart_->Renderer().LastLabels();
        for (const auto& label : labels.All())
            if (label.What == vc::core::rendering::FrameLabels::Kind::Trading && label.Text == text) return label.Rect;
        return std::nullopt;
    };
    for (int frame = 0; frame < 20 && !(find(11) && find(12)); ++frame) WaitForFrame();
    const auto painted = [&](int orderId) {
        const auto rect = find(orderId);
        if (!rect) ADD_FAILURE() << "no label painted for " << orderId;
        return rect.value_or(vc::core::rendering::ScreenRect{});
    };
    for (const int id : {11, 12}) {
        SCOPED_TRACE(id);
        const auto label = painted(id);
        const auto close = TradingLineGeometry::CloseBox(label);
        cancels_.clear();
        QTest::mouseClick(chart_, Qt::LeftButton, {},
                          QPoint(static_cast<int>(close.X + close.Width / 2), static_cast<int>(close.Y + close.Height / 2)));
        EXPECT_EQ(cancels_, std::vector<int>{id});
        const auto hit = chart_->TradingLineAt(label.X + 4, label.Y + label.Height / 2);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->Line.CancelOrderId, id);
        EXPECT_TRUE(hit->OnLine);
    }
}

// A line dropped where it was forgets only its own price: another moved line keeps the price the
// broker is still to confirm.
TEST_F(ChartTradingLinesTest, ADropThatDidNotMoveForgetsOnlyItsOwnLine) {
    ShowOrders();
    const QPoint from = LabelOf(11);
    const QPoint to = RowOf(first_.Price - 2);
    QTest::mousePress(chart_, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart_, QPoint(from.x(), to.y()));
    QTest::mouseRelease(chart_, Qt::LeftButton, {}, QPoint(from.x(), to.y()));
    ASSERT_EQ(moves_.size(), 1u);
    EXPECT_EQ(moves_[0].first, 11);
    const double moved = moves_[0].second;
    ASSERT_EQ(chart_->ProvisionalPrices().count(11), 1u);

    chart_->PrepareFrame();
    const QPoint other = LabelOf(12);
    QTest::mousePress(chart_, Qt::LeftButton, {}, other);
    QTest::mouseRelease(chart_, Qt::LeftButton, {}, other);
    EXPECT_EQ(moves_.size(), 1u) << "the second line did not move";
    ASSERT_EQ(chart_->ProvisionalPrices().count(11), 1u);
    EXPECT_EQ(chart_->ProvisionalPrices().at(11), moved);
    EXPECT_EQ(LineOf(11).Price, moved) << "the moved line stays where it was dropped";
}

}  // namespace chart_trading_lines_test
