// The newest candle and the last price in sight in every frame of a chart window, live and in
// replay, at the sizes traders use: the lower-timeframe inset, the heads-up display and the bar
// timer give way to them wherever the user drags the price. The inset gives way to the drawings'
// texts too, and the hint of a range being marked shows whole, clear of the texts at the top.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/LowerTimeframeWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Replay/ReplayBar.h"
#include "App/Trading/TradingPanel.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Drawings/Drawing.h"
#include "Core/Drawings/DrawingKinds.h"
#include "Core/Market/PriceMath.h"
#include "Core/Market/Tick.h"
#include "Core/Rendering/Crosshair.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Replay/TickTape.h"
#include "Core/Replay/TickTapeWriter.h"
#include "Core/Settings/PreferencesStore.h"
#include "Support/FramesShown.h"
#include "Support/Pictures.h"
#include "Support/PumpUiAndIo.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"
#include "Support/UiThreadWrites.h"

namespace chart_window_live_candle_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::app::chart::FootprintChartControl;
using vc::core::rendering::FrameLabels;

constexpr sys_days LiveCandleTapeDay = sys_days(year{2025} / January / 15);

// One ES trade a second from 14:00 to 16:00 UTC, 20 ticks up and down again around 5000.
std::vector<vc::core::market::Tick> LiveCandleTapeTicks() {
    std::vector<vc::core::market::Tick> ticks;
    const double start =
        static_cast<double>(duration_cast<seconds>(LiveCandleTapeDay.time_since_epoch()).count()) + 14 * 3600;
    for (int i = 0; i < 7200; ++i) {
        const int step = i % 40 < 20 ? i % 40 : 40 - i % 40;
        ticks.push_back({start + i, 5000 + step * 0.25, 1});
    }
    return ticks;
}

// Pans the chart up or down with the mouse until the last price stands at y.
void DragLastPriceTo(FootprintChartControl* chart, double y) {
    const auto& layout = chart->LastLayout();
    const auto snapshot = chart->PaintedSnapshot();
    ASSERT_TRUE(layout && snapshot && snapshot->LastPrice);
    const double now = layout->PriceToTop(*snapshot->LastPrice) + layout->RowHeight / 2;
    const QPoint from(40, static_cast<int>(layout->PlotHeight / 2));
    const QPoint to = from + QPoint(0, static_cast<int>(std::lround(y - now)));
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, to);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
}

struct LiveCandleSize {
    int Width, Height;
    // Whether the inset and the heads-up display find another corner when they give way.
    bool Roomy;
    std::string Name() const { return std::to_string(Width) + "x" + std::to_string(Height); }
};
constexpr LiveCandleSize TradersSizes[] = {{1920, 1080, true}, {1280, 800, true}, {1100, 700, false}};

class ChartWindowLiveCandleTest : public ::testing::Test {
protected:
    ChartWindowLiveCandleTest() : connection_(std::nullopt, {hours(1), hours(1), seconds(2)}) {
        auto preferences = vc::core::settings::Preferences{};
        preferences.LowerTimeframeWindow = true;
        const vc::test::FixtureWrites fixture;  // the test's own files
        vc::core::settings::PreferencesStore(folder_.Path() / "preferences.json").Save(preferences);
    }
    ~ChartWindowLiveCandleTest() override {
        if (!window_) return;
        window_->CloseConfirmed();
        window_.reset();
    }

    // The window a new user gets (left panel, side panes) with the trading panel and the inset on.
    void Open() {
        ChartWindow::Inputs inputs;
        inputs.Symbol = "ES";
        inputs.Ibkr = &connection_;
        inputs.IsMain = true;
        inputs.DataFolder = folder_.Path();
        inputs.PreferencesFile = folder_.Path() / "preferences.json";
        inputs.IndicatorsFile = folder_.Path() / "indicators.json";
        inputs.SimulationSeed = 7;
        inputs.SimulationClock = [this] { return MarketNow(); };
        inputs.TradingPanelSetup = [this](vc::app::trading::TradingPanelInputs& in) { in.Ui = io_.get_executor(); };
        window_ = std::make_unique<ChartWindow>(inputs);
        window_->resize(ChartWindow::DefaultWidth, ChartWindow::DefaultHeight);
        window_->ToggleTradingPanel();
        window_->show();
    }

    // The simulated market's time: the system clock's, brought forward by the test.
    double MarketNow() const { return duration<double>(system_clock::now().time_since_epoch()).count() + ahead_.load(); }
    // Brings the market's clock to 0.2 s before the next candle of the main chart opens; that
    // candle's open time.
    double JustBeforeACandle() {
        const double length = window_->MainChart()->PaintedSnapshot()->Timeframe.Seconds;
        const double now = MarketNow();
        const double open = (std::floor(now / length) + 1) * length;
        ahead_ = ahead_.load() + (open - 0.2 - now);
        return open;
    }

    template <class Condition>
    bool Until(Condition condition, milliseconds limit = seconds(20)) {
        return vc::test::PumpUiAndIoUntil(io_, condition, limit);
    }
    // Until the chart's newest layout has the chart's size.
    bool LaidOut(const FootprintChartControl* chart) {
        return Until([&] {
            const auto& layout = chart->LastLayout();
            return layout && layout->Width == chart->width() && layout->Height == chart->height();
        });
    }

    // At each size, the price dragged into the inset's corner and under the heads-up display, live a
    // candle opening just after each drag; in every frame from the first candles on, the newest
    // candle in the plot and nothing over it. A price the market has carried out of the rows of a
    // dragged view leaves the newest candle out of sight with it.
    void KeepsTheNewestCandleInSight(const std::string& name) {
        auto* main = window_->MainChart();
        auto* inset = window_->LowerTimeframe();
        ASSERT_TRUE(Until([&] {
            const auto painted = main->PaintedSnapshot();
            return painted && painted->LastPrice && painted->Candles.Count() > 0 && main->LastLayout();
        }));
        // Nothing over another text, but in a frame prepared before a resize: its texts lie where the
        // old size put them, and the inset is not placed by it.
        vc::test::FrameWatch watch(main, [&](const FrameLabels& labels) {
            std::vector<std::string> faults;
            if (main->PaintedAtItsSize()) faults = vc::test::FaultsAsShown(labels, vc::test::PlaceOver(main, inset));
            const auto& painted = main->PaintedSnapshot();
            const auto& layout = main->PaintedLayout();
            if (!painted || !layout || !painted->LastPrice) return faults;
            const int newest = painted->Candles.Count() - 1;
            if (newest < layout->StartIndex || newest >= layout->EndIndex)
                faults.push_back("la vela en curso fuera de la ventana del gráfico");
            const auto lastTicks = vc::core::market::PriceMath::PriceToTicks(*painted->LastPrice, layout->TickSize);
            if (lastTicks >= layout->LowestTicks && lastTicks <= layout->HighestTicks &&
                std::none_of(labels.All().begin(), labels.All().end(),
                             [](const auto& label) { return label.What == FrameLabels::Kind::NewestCandle; }))
                faults.push_back("la vela en curso no está en el gráfico");
            return faults;
        });
        const auto frames = [&](int more) {
            const int seen = watch.Frames();
            Until([&] { return watch.Frames() >= seen + more; });
        };
        const bool live = !window_->IsReplay();
        const auto opened = [&](double open) {
            if (!live) return;
            EXPECT_TRUE(Until([&] {
                const auto& candles = main->PaintedSnapshot()->Candles;
                return candles[candles.Count() - 1].OpenTime() >= open;
            })) << "ninguna vela nueva";
        };
        for (const LiveCandleSize size : TradersSizes) {
            const std::string at = size.Name();
            SCOPED_TRACE(at);
            watch.SetContext(at);
            main->ResetView();
            window_->resize(size.Width, size.Height);
            ASSERT_TRUE(LaidOut(main));
            frames(2);
            // Low in the price pane, in the inset's own corner, 30 px above its foot.
            double open = live ? JustBeforeACandle() : 0;
            DragLastPriceTo(main, main->height() - inset->BottomOffset() - 30);
            opened(open);
            frames(3);
            if (size.Roomy) {
                EXPECT_TRUE(inset->isVisible()) << "la ventana de temporalidad inferior";
            }
            vc::test::KeepPicture(window_->grab().toImage(), (name + "-low-" + at + ".png").c_str());
            // High, under the heads-up display's top-right corner.
            open = live ? JustBeforeACandle() : 0;
            DragLastPriceTo(main, 60);
            opened(open);
            frames(3);
            if (size.Roomy) {
                const auto all = main->Renderer().LastLabels().All();
                EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto& l) { return l.What == FrameLabels::Kind::Hud; }))
                    << "el HUD";
            }
            vc::test::KeepPicture(window_->grab().toImage(), (name + "-high-" + at + ".png").c_str());
            for (const std::string& fault : watch.Faults()) ADD_FAILURE() << fault;
            ASSERT_TRUE(watch.Faults().empty());
        }
    }

    vc::test::TempFolder folder_;
    boost::asio::io_context io_;
    vc::app::connections::IbkrConnection connection_;
    std::atomic<double> ahead_{0};  // s the market's clock is ahead of the system's
    std::unique_ptr<ChartWindow> window_;
};

TEST_F(ChartWindowLiveCandleTest, OnSimulatedTicksTheNewestCandleAndTheLastPriceStayInSight) {
    const vc::test::ThemedApplication theme;
    Open();
    KeepsTheNewestCandleInSight("live-candle");
}

TEST_F(ChartWindowLiveCandleTest, InAReplayTheNewestCandleAndTheLastPriceStayInSight) {
    const vc::test::ThemedApplication theme;
    const vc::test::FixtureWrites fixture;  // the test's own files
    vc::core::replay::TickTapeWriter::Write(folder_.Path(), "ES", year_month_day(LiveCandleTapeDay),
                                            LiveCandleTapeTicks(), 0.25);
    Open();
    const auto at = [](int hour) { return time_point_cast<milliseconds>(LiveCandleTapeDay) + hours(hour); };
    window_->StartReplay(vc::core::replay::TickTape(folder_.Path(), "ES"), at(15), at(16));
    ASSERT_TRUE(window_->IsReplay());
    // ×5, then "Reproducir".
    window_->ReplayControls()->SpeedList()->setCurrentIndex(2);
    window_->ReplayControls()->PlayButton()->click();
    KeepsTheNewestCandleInSight("replay-candle");
}

// A Fibonacci retracement drawn where the inset lies, its levels' texts (the 0.62 one among them)
// inside the inset's place: in every frame shown from then on the inset covers none of them
// (another corner, smaller, or hidden), nor any other text.
TEST_F(ChartWindowLiveCandleTest, TheInsetGivesWayToTheDrawingsTexts) {
    const vc::test::ThemedApplication theme;
    Open();
    auto* main = window_->MainChart();
    auto* inset = window_->LowerTimeframe();
    ASSERT_TRUE(Until([&] {
        const auto painted = main->PaintedSnapshot();
        return painted && painted->LastPrice && painted->Candles.Count() > 4 && main->LastLayout();
    }));
    int drawingTexts = 0;
    vc::test::FrameWatch watch(main, [&](const FrameLabels& labels) {
        drawingTexts += static_cast<int>(std::count_if(labels.All().begin(), labels.All().end(),
                                                       [](const auto& l) { return l.What == FrameLabels::Kind::Drawing; }));
        return vc::test::FaultsAsShown(labels, vc::test::PlaceOver(main, inset));
    });
    for (const LiveCandleSize size : TradersSizes) {
        const std::string at = size.Name();
        SCOPED_TRACE(at);
        watch.SetContext(at);
        main->SetDrawings({});
        main->ResetView();
        window_->resize(size.Width, size.Height);
        ASSERT_TRUE(LaidOut(main));
        const int settled = watch.Frames();
        Until([&] { return watch.Frames() >= settled + 3; });
        const auto where = vc::test::PlaceOver(main, inset);
        if (!where) continue;  // no room for the inset at all
        // From 10 px over the inset's foot to 10 px under its top, at the first candle inside it.
        const auto& layout = *main->LastLayout();
        const auto snapshot = main->PaintedSnapshot();
        const vc::core::rendering::OverlayProjection projection(snapshot->Candles, layout, snapshot->Timeframe.Seconds);
        std::optional<double> time;
        for (int i = std::max(0, layout.StartIndex); i < std::min(layout.EndIndex, snapshot->Candles.Count()) && !time; ++i)
            if (projection.XOfTime(snapshot->Candles[i].OpenTime()) >= where->X + 4) time = snapshot->Candles[i].OpenTime();
        ASSERT_TRUE(time);
        const auto priceAt = [&](double y) {
            return vc::core::rendering::Crosshair::At(layout, layout.AxisLeft / 2, y)->Price;
        };
        vc::core::drawings::Drawing fib;
        fib.Kind = vc::core::drawings::DrawingKind::FibRetracement;
        fib.Points = vc::core::drawings::MakePoints({{*time, priceAt(where->Bottom() - 10)}, {*time, priceAt(where->Y + 10)}});
        main->SetDrawings({vc::core::drawings::MakeDrawing(fib)});
        const int seen = watch.Frames();
        Until([&] { return watch.Frames() >= seen + 4; });
        vc::test::KeepPicture(window_->grab().toImage(), ("inset-fibonacci-" + at + ".png").c_str());
        // Each level's text begins 4 px right of the drawing's first point, just over its line.
        const auto now = vc::test::PlaceOver(main, inset);
        const auto& shown = *main->LastLayout();
        const vc::core::rendering::OverlayProjection projected(main->PaintedSnapshot()->Candles, shown,
                                                               snapshot->Timeframe.Seconds);
        for (const auto& level : vc::core::drawings::DrawingKinds::FibonacciLevels(fib.Kind, fib.PointList())) {
            const double x = projected.XOfTime(*time) + 6, y = shown.PriceToTop(level.Price) + shown.RowHeight / 2 - 8;
            if (now) EXPECT_FALSE(now->Contains(x, y)) << "the inset over the level " << level.Ratio;
        }
        for (const std::string& fault : watch.Faults()) ADD_FAILURE() << fault;
        ASSERT_TRUE(watch.Faults().empty());
    }
    EXPECT_GT(drawingTexts, 0) << "no frame showed the drawing's texts";
}

// A double-click in the plot by the newest candle starts a profile range: its hint shows in every
// frame, whole inside the plot of the main chart and of a side pane (without the trading panel, so
// that the side panes show at 1280x800), clear of the header line, the legend and the heads-up
// display; Escape ends it.
TEST_F(ChartWindowLiveCandleTest, TheHintOfARangeBeingMarkedIsWholeAndClearOfTheTextsAtTheTop) {
    const vc::test::ThemedApplication theme;
    Open();
    window_->ToggleTradingPanel();
    auto* main = window_->MainChart();
    auto* side = window_->Side(0)->Chart();
    ASSERT_TRUE(Until([&] {
        const auto painted = main->PaintedSnapshot();
        return painted && painted->Candles.Count() > 0 && main->LastLayout();
    }));
    for (const LiveCandleSize size : TradersSizes) {
        const std::string at = size.Name();
        SCOPED_TRACE(at);
        window_->resize(size.Width, size.Height);
        for (auto* chart : {main, side}) {
            if (!chart->isVisible()) continue;  // a side pane hidden for room
            ASSERT_TRUE(LaidOut(chart));
            int hints = 0;
            vc::test::FrameWatch watch(chart, [&](const FrameLabels& labels) {
                std::vector<std::string> faults = vc::test::FaultsAsShown(
                    labels, chart == main ? vc::test::PlaceOver(main, window_->LowerTimeframe()) : std::nullopt);
                const auto& layout = *chart->LastLayout();
                for (const auto& label : labels.All()) {
                    if (label.What != FrameLabels::Kind::Hint) continue;
                    ++hints;
                    if (label.Rect.X < 0 || label.Rect.Right() > layout.AxisLeft || label.Rect.Y < 0 ||
                        label.Rect.Bottom() > layout.PlotHeight)
                        faults.push_back("la indicación «" + label.Text + "» no cabe en el gráfico");
                }
                return faults;
            });
            watch.SetContext(at + (chart == main ? " principal" : " lateral"));
            const auto& layout = *chart->LastLayout();
            QTest::mouseDClick(chart, Qt::LeftButton, {},
                               QPoint(static_cast<int>(layout.AxisLeft) - 12, static_cast<int>(layout.PlotHeight / 2)));
            Until([&] { return hints >= 3; }, seconds(10));
            EXPECT_GE(hints, 3) << "no hint";
            vc::test::KeepPicture(window_->grab().toImage(),
                                  ("range-hint-" + std::string(chart == main ? "main-" : "side-") + at + ".png").c_str());
            QTest::keyClick(chart, Qt::Key_Escape);
            for (const std::string& fault : watch.Faults()) ADD_FAILURE() << fault;
        }
    }
}

}  // namespace chart_window_live_candle_test
