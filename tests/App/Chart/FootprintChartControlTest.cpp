/*
 * Drives the footprint chart widget with a real ChartEngine behind it. Ticks posted to the engine
 * become a snapshot, the chart turns the snapshot into a draw operation in PrepareFrame, and the
 * painted frame shows up in FramesPainted, LastLayout and the renderer's labels. Repaints caused
 * by new snapshots go through RepaintBatcher, whose functions are static, so a pan or a pending
 * request can outlast one test. Nothing queued for the UI thread happens until a test runs the
 * event loop, which is why the order of publishing, processing events and ticking matters in
 * nearly every check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "App/Chart/CrtBacktestRunner.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintDrawOperation.h"
#include "App/Chart/RepaintBatcher.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Rendering/Crosshair.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Storage/TickStore.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"

using namespace std::chrono;
using vc::app::chart::FootprintChartControl;
using vc::app::chart::RepaintBatcher;
using vc::core::chart::ChartEngine;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;

namespace {

// A fixed time, so the simulated history does not depend on the wall clock. Trades posted by the
// tests use Now + 1 to Now + 3, which keeps them after it and in order.
constexpr double Now = 1704189600.0;

// Gives each test its own engine, host window and chart, already shown and with history loaded.
// Only the batcher is shared between tests, so its state is cleared before anything else is built.
class FootprintChartControlTest : public ::testing::Test {
protected:
    FootprintChartControlTest() {
        RepaintBatcher::NotePan(steady_clock::time_point::min());  // no pan left by an earlier test
        RepaintBatcher::Tick();  // nor the batch timer an earlier test's chart started
        engine_ = std::make_shared<ChartEngine>(Instruments::Get("ES"), Timeframes::M1, 0);
        vc::core::chart::SimulatedTickSource source(Instruments::Get("ES"), 5);
        engine_->PostTicks(std::make_shared<const std::vector<vc::core::market::Tick>>(
            source.InitialTicks(Timeframes::M1, 120, Now, 50)));
        // Posting only queues the ticks. Waiting here lets the chart attach to an engine that
        // already holds the history, so the first frame has candles to paint.
        engine_->FlushAsync().get();
        host_.resize(900, 600);
        // The host is the Qt parent and deletes the chart; the raw pointer must not be deleted by
        // a test.
        chart_ = new FootprintChartControl(&host_);
        chart_->setGeometry(host_.rect());
        chart_->Attach(engine_);
        host_.show();
        // The result is not checked here, since a constructor cannot stop the test; the first test
        // asserts that a frame arrived.
        WaitForFrame();
    }
    // The body runs before the members are destroyed, so the engine is disposed while the chart
    // still exists. After that host_ goes, taking the chart with it, and the engine pointer is
    // released last because it is declared first.
    ~FootprintChartControlTest() override { engine_->Dispose(); }

    // Runs the UI thread until the render thread has painted a new frame.
    bool WaitForFrame(milliseconds timeout = milliseconds(3000)) {
        // The count is taken on entry, so a frame painted before the call does not satisfy it. A
        // repaint must still be on its way, or the wait runs to the timeout and returns false.
        const auto before = chart_->FramesPainted();
        const auto until = steady_clock::now() + timeout;
        while (chart_->FramesPainted() == before && steady_clock::now() < until) {
            // Events are run in short slices because the chart's requests are handled on this
            // thread; the sleep below then leaves time to the render thread.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(milliseconds(2));
        }
        return chart_->FramesPainted() > before;
    }
    // Unlike WaitForFrame, the caller supplies the starting count, so a repaint requested between
    // reading it and this call still counts. Returns false when the timeout passes without one.
    bool RunUntilRepaint(std::int64_t before, milliseconds timeout) {
        const auto until = steady_clock::now() + timeout;
        while (chart_->RepaintsRequested() == before && steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(milliseconds(1));
        }
        return chart_->RepaintsRequested() > before;
    }
    // Blocks until the engine has taken the tick in, but runs no Qt events. The chart's reaction
    // therefore stays queued until the test calls processEvents.
    void Publish() {
        engine_->PostTick({Now + 1, 4000, 1});
        engine_->FlushAsync().get();
    }

    std::shared_ptr<ChartEngine> engine_;
    QWidget host_;
    // Owned by host_, not by the fixture.
    FootprintChartControl* chart_;
};

TEST_F(FootprintChartControlTest, PaintsFramesOfTheEngineOnTheRenderThread) {
    ASSERT_GE(chart_->FramesPainted(), 1);
    ASSERT_TRUE(chart_->LastLayout());
    const QImage frame = chart_->Frame();
    ASSERT_FALSE(frame.isNull());
    // Candles are painted: the frame holds more than the background colour.
    int other = 0;
    // Every seventh pixel in both directions is enough: a 900 by 600 frame gives 129 * 86 = 11094
    // samples, of which more than 100 must differ from the background.
    for (int x = 0; x < frame.width(); x += 7)
        for (int y = 0; y < frame.height(); y += 7)
            if (frame.pixelColor(x, y) != QColor(0x14, 0x17, 0x1c)) ++other;
    EXPECT_GT(other, 100);
}

TEST_F(FootprintChartControlTest, OneRepaintRequestIsOnItsWayAtATime) {
    const auto before = chart_->RepaintsRequested();
    // Two snapshots published before the UI thread runs: one post, one batcher request.
    Publish();
    Publish();
    // The UI thread has not run since the two publishes, so the batcher has heard nothing yet. One
    // pass of the event loop below turns both into a single request.
    EXPECT_FALSE(RepaintBatcher::Pending(chart_));
    QCoreApplication::processEvents();
    EXPECT_TRUE(RepaintBatcher::Pending(chart_));
    EXPECT_TRUE(RepaintBatcher::TimerRunning());
    // Tick returns how many charts it repainted. The request counter moves here and not when the
    // snapshot is published, and the timer stops once nothing is pending.
    EXPECT_EQ(RepaintBatcher::Tick(), 1);
    EXPECT_EQ(chart_->RepaintsRequested(), before + 1);
    EXPECT_FALSE(RepaintBatcher::TimerRunning());
    EXPECT_TRUE(WaitForFrame());
}

TEST_F(FootprintChartControlTest, TheBatcherHoldsWhileTheUserPans) {
    // Later ticks are given times relative to this one, so the hold is tested without sleeping and
    // a slow machine cannot change the outcome.
    const auto t0 = steady_clock::now();
    RepaintBatcher::Request(chart_);
    RepaintBatcher::Request(chart_);
    RepaintBatcher::NotePan(t0);
    // 250 ms after the pan the request is still held back: nothing is repainted, the chart stays
    // pending and the timer keeps running so that a later tick can serve it. At 300 ms the hold is
    // over.
    EXPECT_EQ(RepaintBatcher::Tick(t0 + milliseconds(250)), 0);
    EXPECT_TRUE(RepaintBatcher::Pending(chart_));
    EXPECT_TRUE(RepaintBatcher::TimerRunning());
    EXPECT_EQ(RepaintBatcher::Tick(t0 + milliseconds(300)), 1);  // the same chart once
    EXPECT_FALSE(RepaintBatcher::Pending(chart_));
}

TEST_F(FootprintChartControlTest, SnapshotsWithinAQuarterSecondRepaintOnceWhenItHasPassed) {
    const auto before = chart_->RepaintsRequested();
    // Taken before the first publish, so the time measured at the end includes the whole wait of
    // the batcher's timer, whenever in the loop it was started.
    const auto start = steady_clock::now();
    for (int i = 0; i < 8; ++i) {
        Publish();
        QCoreApplication::processEvents();
        // Eight rounds of 20 ms spread the snapshots over at least 160 ms, which still fits inside
        // the quarter second when publishing itself is quick.
        std::this_thread::sleep_for(milliseconds(20));
    }
    // A machine too busy to publish them within 200 ms cannot show the folding.
    if (steady_clock::now() - start >= milliseconds(200)) GTEST_SKIP() << "the snapshots took too long to publish";
    EXPECT_EQ(chart_->RepaintsRequested(), before);
    // No manual Tick here: the repaint has to come from the batcher's own timer, fired by the
    // event loop.
    ASSERT_TRUE(RunUntilRepaint(before, milliseconds(2000)));
    // Qt may fire a timer a few per cent early.
    EXPECT_GE(steady_clock::now() - start, milliseconds(230));
    EXPECT_EQ(chart_->RepaintsRequested(), before + 1);
    EXPECT_FALSE(RepaintBatcher::TimerRunning());
}

TEST_F(FootprintChartControlTest, AHiddenChartMarksTheMissedRepaintAndMakesItGoodOnce) {
    // Hiding the parent hides the chart with it.
    host_.hide();
    QCoreApplication::processEvents();
    const auto before = chart_->RepaintsRequested();
    Publish();
    Publish();
    QCoreApplication::processEvents();
    // While hidden, a snapshot sets a flag in place of a batcher request, so two snapshots leave
    // one mark and no timer work.
    EXPECT_TRUE(chart_->MissedRepaint());
    EXPECT_FALSE(RepaintBatcher::Pending(chart_));
    EXPECT_EQ(chart_->RepaintsRequested(), before);
    host_.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(chart_->MissedRepaint());
    // Showing the chart requests the repaint directly, without a Tick, and exactly once for the
    // two snapshots missed.
    EXPECT_EQ(chart_->RepaintsRequested(), before + 1);
}

TEST_F(FootprintChartControlTest, WheelZoomsAroundThePointerAndStopsAtTheLimits) {
    const double zoom = chart_->View().Zoom;
    const QPointF at(300, 200);
    // An angle delta of 120 is one notch of an ordinary wheel; each notch multiplies the zoom by
    // 1.1.
    QWheelEvent up(at, chart_->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(chart_, &up);
    EXPECT_NEAR(chart_->View().Zoom, zoom * 1.1, 1e-12);
    EXPECT_FALSE(chart_->View().AutoFit);

    // The values are zoom, vertical scale and auto-fit. At the upper limit a further notch would
    // give 3.3, and the zoom must stay at exactly 3.
    chart_->RestoreZoom({3, 1, true});
    QCoreApplication::sendEvent(chart_, &up);
    EXPECT_EQ(chart_->View().Zoom, 3);

    // Over the price axis only the vertical scale changes.
    ASSERT_TRUE(WaitForFrame() || chart_->LastLayout());
    chart_->RestoreZoom({1.2, 1, true});
    QCoreApplication::processEvents();
    // Computes the layout for the zoom just restored, so that AxisLeft below belongs to the
    // present view and not to an earlier frame.
    chart_->PrepareFrame();
    const auto layout = *chart_->LastLayout();
    // Ten pixels right of the axis edge lies on the price axis, where the wheel leaves the zoom
    // alone but still ends auto-fit.
    const QPointF axis(layout.AxisLeft + 10, 100);
    QWheelEvent down(axis, chart_->mapToGlobal(axis), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(chart_, &down);
    EXPECT_EQ(chart_->View().Zoom, 1.2);
    EXPECT_FALSE(chart_->View().AutoFit);
    EXPECT_GT(chart_->View().VerticalScale, 0.001);
}

TEST_F(FootprintChartControlTest, DraggingRightShowsOlderCandlesAndKeepsAutoFitWhenLevel) {
    chart_->RestoreZoom({1.2, 1, true});
    chart_->PrepareFrame();
    // Distance from one candle column to the next. Dragging ten pitches should scroll ten candles;
    // the tolerance of 0.5 covers the pixels lost by truncating to int.
    const double pitch = chart_->LastLayout()->ColumnPitch;
    QTest::mousePress(chart_, Qt::LeftButton, {}, QPoint(400, 300));
    // Two pixels of vertical drift still count as a level drag and keep auto-fit; the next move,
    // six pixels below the press, turns it off.
    QTest::mouseMove(chart_, QPoint(400 + static_cast<int>(pitch * 10), 302));
    EXPECT_NEAR(chart_->View().ScrollCandles, 10, 0.5);
    EXPECT_TRUE(chart_->View().AutoFit);
    // The drag reports itself to the static batcher, which is the leftover the fixture's
    // constructor clears for the next test.
    EXPECT_TRUE(RepaintBatcher::UserPannedRecently());
    QTest::mouseMove(chart_, QPoint(400 + static_cast<int>(pitch * 10), 306));
    EXPECT_FALSE(chart_->View().AutoFit);
    QTest::mouseRelease(chart_, Qt::LeftButton, {}, QPoint(400 + static_cast<int>(pitch * 10), 306));
    // Home undoes both effects of the drag: the scroll goes back to the newest candles and
    // auto-fit comes on again.
    QTest::keyClick(chart_, Qt::Key_Home);
    EXPECT_EQ(chart_->View().ScrollCandles, 0);
    EXPECT_TRUE(chart_->View().AutoFit);
}

TEST_F(FootprintChartControlTest, DoubleClicksResetTheViewOnlyOutsideThePlot) {
    chart_->PrepareFrame();
    const auto layout = *chart_->LastLayout();
    // Resets means auto-fit is on after the double click; Maximizes means MaximizeRequested was
    // emitted once.
    struct Case {
        QPoint At;
        Qt::KeyboardModifiers Modifiers;
        bool Resets;
        bool Maximizes;
    };
    const int axis = static_cast<int>(layout.AxisLeft) + 10;
    const Case cases[] = {
        {QPoint(300, 200), Qt::NoModifier, false, false},    // the plot: a profile-range point
        {QPoint(axis, 200), Qt::NoModifier, true, false},    // the price axis
        {QPoint(300, 200), Qt::ControlModifier, false, true},
    };
    for (const Case& c : cases) {
        // Each case starts with auto-fit off, so finding it on afterwards can only be the double
        // click's doing.
        chart_->RestoreZoom({1.2, 2, false});
        int maximized = 0;
        const auto connection = QObject::connect(chart_, &FootprintChartControl::MaximizeRequested, [&] { ++maximized; });
        QTest::mouseDClick(chart_, Qt::LeftButton, c.Modifiers, c.At);
        // The slot captures the loop's local counter by reference, so it has to be disconnected
        // before the next round.
        QObject::disconnect(connection);
        EXPECT_EQ(chart_->View().AutoFit, c.Resets) << c.At.x();
        EXPECT_EQ(maximized, c.Maximizes ? 1 : 0) << c.At.x();
    }
}

TEST_F(FootprintChartControlTest, WithTheSpaceBarHeldTheLeftButtonDoesNotPan) {
    chart_->PrepareFrame();
    // Pressed without a release, so the key counts as held during the whole drag below.
    QTest::keyPress(chart_, Qt::Key_Space);
    ASSERT_TRUE(chart_->SpaceHeld());
    QTest::mousePress(chart_, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(chart_, QPoint(600, 300));
    QTest::mouseRelease(chart_, Qt::LeftButton, {}, QPoint(600, 300));
    // The drag covers 200 pixels, which would have scrolled the chart had the space bar not been
    // down.
    EXPECT_EQ(chart_->View().ScrollCandles, 0);
    QTest::keyRelease(chart_, Qt::Key_Space);
    EXPECT_FALSE(chart_->SpaceHeld());
}

TEST_F(FootprintChartControlTest, RestoreZoomClampsAndResetViewKeepsZoomAndSwitches) {
    // Restored values are clamped to the limits and not refused: 5 becomes 3 and 0.001 becomes
    // 0.01.
    chart_->RestoreZoom({5, 2, false});
    EXPECT_EQ(chart_->View().Zoom, 3);
    chart_->RestoreZoom({0.001, 2, false});
    EXPECT_EQ(chart_->View().Zoom, 0.01);
    chart_->SetShowHud(false);
    chart_->ToggleAutoZoom();
    EXPECT_TRUE(chart_->View().AutoZoom);
    // Clears the view's automatic zoom and turns auto-fit on, but leaves the zoom and the display
    // switch as the user set them.
    chart_->ResetView();
    EXPECT_EQ(chart_->View().Zoom, 0.01);
    EXPECT_FALSE(chart_->View().ShowHud);
    EXPECT_FALSE(chart_->View().AutoZoom);
    EXPECT_TRUE(chart_->View().AutoFit);
}

TEST_F(FootprintChartControlTest, CandlesToFit) {
    chart_->SetAutoZoomCandles(300);
    // The setting is an upper bound: 300 of 500 candles are fitted, but all 120 when there are
    // only 120. A fixed count, set below, takes precedence over it.
    EXPECT_EQ(chart_->CandlesToFit(500), 300);
    EXPECT_EQ(chart_->CandlesToFit(120), 120);
    chart_->SetFixedFitCandles(5);
    EXPECT_EQ(chart_->CandlesToFit(500), 5);
}

TEST_F(FootprintChartControlTest, TheBarTimerAsksForARepaintEverySecondOnlyWhenSetAndOnScreen) {
    // The time lies one second ahead so that the tick falls outside a pan hold and empties the
    // batcher; otherwise an old request could pass for one made by the bar timer.
    RepaintBatcher::Tick(steady_clock::now() + seconds(1));  // nothing left pending from the set-up
    chart_->RefreshBarTimer();
    EXPECT_FALSE(RepaintBatcher::Pending(chart_));

    chart_->SetBarTimer(vc::core::indicators::BarTimerSettings{});
    host_.hide();
    QCoreApplication::processEvents();
    chart_->RefreshBarTimer();
    EXPECT_FALSE(RepaintBatcher::Pending(chart_));

    host_.show();
    QCoreApplication::processEvents();
    chart_->RefreshBarTimer();
    EXPECT_TRUE(RepaintBatcher::Pending(chart_));
    // The countdown reads the clock: the same snapshot is painted again.
    const auto frames = chart_->FramesPainted();
    // Served by hand with a later time instead of waiting for the timer.
    EXPECT_EQ(RepaintBatcher::Tick(steady_clock::now() + seconds(1)), 1);
    EXPECT_TRUE(WaitForFrame());
    EXPECT_GT(chart_->FramesPainted(), frames);
    const auto op = chart_->PrepareFrame();
    ASSERT_TRUE(op);
    EXPECT_TRUE(op->BarTimer);

    chart_->SetBarTimer(std::nullopt);
    chart_->RefreshBarTimer();
    EXPECT_FALSE(RepaintBatcher::Pending(chart_));
    EXPECT_FALSE(chart_->PrepareFrame()->BarTimer);
}

TEST_F(FootprintChartControlTest, FramesCarryTheCandleRangeStatisticsAndTheLiveState) {
    // Statistics need candle-range settings with ShowStats on. Without settings, and below with
    // the switch off, there are none at all.
    EXPECT_FALSE(chart_->CurrentCrtStats(engine_->Latest()));
    EXPECT_FALSE(chart_->PrepareFrame()->CrtStatistics);
    EXPECT_FALSE(chart_->PrepareFrame()->NotLive);  // no live-data query: live

    vc::core::indicators::CrtSettings crt;
    crt.ShowStats = false;
    chart_->SetCrt(crt);
    EXPECT_FALSE(chart_->CurrentCrtStats(engine_->Latest()));

    crt.ShowStats = true;
    chart_->SetCrt(crt);
    const auto op = chart_->PrepareFrame();
    ASSERT_TRUE(op && op->CrtStatistics);
    // With the switch on but no tick store, the lines say that there are no recorded ticks to
    // simulate with, and Positive stays empty because there is no result to judge.
    EXPECT_EQ(op->CrtStatistics->Lines,
              (std::vector<std::string>{"CRT por ticks", "Sin ticks grabados: no se puede simular"}));
    EXPECT_FALSE(op->CrtStatistics->Positive);
    EXPECT_EQ(op->Crt, crt);

    bool live = false;
    // The query is asked again for each prepared frame, so flipping the captured variable is
    // enough to change NotLive.
    chart_->SetIsLive([&] { return live; });
    EXPECT_TRUE(chart_->PrepareFrame()->NotLive);
    live = true;
    EXPECT_FALSE(chart_->PrepareFrame()->NotLive);
}

}  // namespace

namespace {

TEST_F(FootprintChartControlTest, WithATickStoreTheStatisticsAreARunOverTheRecordedTicks) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
    vc::core::chart::SimulatedTickSource source(Instruments::Get("ES"), 5);
    // Recorded from a source built with the same arguments as the fixture's, so the ticks belong
    // to the candles on the chart; the check for zero unverifiable results relies on this.
    store->Save("ES", source.InitialTicks(Timeframes::M1, 120, Now, 50));
    vc::core::indicators::CrtSettings crt;
    crt.ShowStats = true;
    chart_->SetCrt(crt);
    chart_->SetTickStore(store);

    const auto running = chart_->PrepareFrame();
    ASSERT_TRUE(running && running->CrtStatistics);
    // The frame that asks for the run says it is calculating, unless the run (on another thread)
    // was already over when the frame read it; the finished run asks for a repaint, which shows
    // its result.
    const auto before = chart_->RepaintsRequested();
    if (running->CrtStatistics->Lines !=
        std::vector<std::string>{"CRT por ticks", "Calculando con los ticks grabados…"}) {
        // Lines other than the calculating text are accepted only if a result exists and the frame
        // shows that very result.
        ASSERT_TRUE(chart_->CrtRunner()->Result());
        EXPECT_EQ(running->CrtStatistics->Lines, chart_->CrtRunner()->Result()->Result.Lines());
    }
    // No events have run since the frame was prepared, so the repaint of a run that is already
    // over is still queued and counts as new.
    ASSERT_TRUE(RunUntilRepaint(before, milliseconds(20000)));
    const auto outcome = chart_->CrtRunner()->Result();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->InstrumentKey, "ES|M1");
    EXPECT_EQ(outcome->Result.Unverifiable, 0);
    const auto shown = chart_->PrepareFrame();
    ASSERT_TRUE(shown->CrtStatistics);
    EXPECT_EQ(shown->CrtStatistics->Lines, outcome->Result.Lines());
    // A net result of exactly zero counts as positive.
    EXPECT_EQ(shown->CrtStatistics->Positive, outcome->Result.NetR >= 0);
}

TEST_F(FootprintChartControlTest, ARunThatEndsAfterItsChartIsGoneTouchesNothingOfIt) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
    auto* chart = new FootprintChartControl(&host_);
    chart->Attach(engine_);
    vc::core::indicators::CrtSettings crt;
    chart->SetCrt(crt);
    chart->SetTickStore(store);
    ASSERT_TRUE(chart->PrepareFrame());  // asks for a run
    // A shared pointer of its own keeps the runner alive, and its result readable, after the chart
    // is deleted.
    std::shared_ptr<vc::app::chart::CrtBacktestRunner> runner = chart->CrtRunner();
    std::promise<void> ended;
    // Declared after the promise, so it disconnects before the promise is destroyed.
    boost::signals2::scoped_connection watch = runner->Completed.connect([&ended] {
        // Both this slot and the check below may set the promise; the second attempt throws, and
        // that is harmless here.
        try {
            ended.set_value();
        } catch (const std::future_error&) {
        }
    });
    // A run over an empty store may finish before the watch is connected.
    if (runner->Result()) {
        try {
            ended.set_value();
        } catch (const std::future_error&) {
        }
    }
    delete chart;
    // This wait runs no Qt events, so the run has to finish without help from the UI thread.
    ASSERT_EQ(ended.get_future().wait_for(seconds(20)), std::future_status::ready);
    // The repaint the run posted finds no chart.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(runner->Result());
}

}  // namespace

namespace {

// The price the crosshair's tag on the price axis reads in the frame shown.
std::optional<double> TagPrice(const FootprintChartControl& chart) {
    // The crosshair's time tag has the same kind as its price tag, so the loop also requires a
    // position at or beyond the axis edge. The price is parsed from the text shown, not taken from
    // the layout.
    const vc::core::rendering::FrameLabels labels = chart.Renderer().LastLabels();
    for (const auto& label : labels.All())
        if (label.What == vc::core::rendering::FrameLabels::Kind::Crosshair && label.Rect.X >= chart.LastLayout()->AxisLeft)
            return std::stod(label.Text);
    return std::nullopt;
}

}  // namespace

// A right click while a candle that rescales the price axis is on its way to the screen, and more
// of them while the menu is open: the order offered and sent is at the price the tag showed.
TEST_F(FootprintChartControlTest, TheMenusOrderPriceIsThePriceTheTagShowedWhateverTheAxisDoes) {
    const QPointF at(200, 150);
    QMouseEvent move(QEvent::MouseMove, at, chart_->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart_, &move);
    ASSERT_TRUE(WaitForFrame());
    const std::optional<double> shown = TagPrice(*chart_);
    ASSERT_TRUE(shown);

    // A trade far below: the next frame, prepared and not yet shown, rescales the axis.
    const double lastClose = engine_->Latest()->Candles[engine_->Latest()->Candles.Count() - 1].Close();
    engine_->PostTick({Now + 2, lastClose - 200, 1});
    engine_->FlushAsync().get();
    // Together with repaint(), which Qt carries out at once, this prepares the new layout without
    // running the event loop, so the tag on screen still belongs to the old axis.
    chart_->RequestRepaint(1);
    chart_->repaint();
    ASSERT_NE(vc::core::rendering::Crosshair::At(*chart_->LastLayout(), at.x(), at.y())->Price, *shown)
        << "the axis did not move";
    QMouseEvent press(QEvent::MouseButtonPress, at, chart_->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(chart_, &press);
    // Reached only because the press handler returns while the menu is open; a menu run in its own
    // blocking loop would hold up sendEvent.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* order = nullptr;
    for (QAction* action : menu->actions())
        if (!order && (action->text().startsWith("Buy") || action->text().startsWith("Sell"))) order = action;
    ASSERT_NE(order, nullptr);
    // Formatted the Spanish way with two decimals, as the menu does, so the text can be compared
    // directly.
    EXPECT_TRUE(order->text().endsWith(QString::fromStdString(
        vc::core::common::FormatNumber(*shown, "F2", vc::core::common::NumberCulture::Spanish))))
        << order->text().toStdString();

    // The axis moves again while the menu is open; the crosshair stays on the menu's price.
    engine_->PostTick({Now + 3, lastClose + 300, 1});
    engine_->FlushAsync().get();
    chart_->RequestRepaint(1);
    // Shown once the frame on screen holds that trade (a frame equal to the last is not painted).
    const auto showsTheTrade = [&] {
        const auto& painted = chart_->PaintedSnapshot();
        return painted && painted->Candles.Count() > 0 &&
               painted->Candles[painted->Candles.Count() - 1].High() >= lastClose + 300;
    };
    ASSERT_TRUE(vc::test::RunUntil(showsTheTrade, milliseconds(3000)));
    // The axis has moved twice by now, yet the tag must still read the first price.
    EXPECT_EQ(TagPrice(*chart_), shown);
    std::optional<double> sent;
    QObject::connect(chart_, &FootprintChartControl::OrderRequested, chart_,
                     [&](int, int, double price) { sent = price; });
    order->trigger();
    menu->close();
    // Both sides are optionals, so this also fails when no order was requested at all.
    EXPECT_EQ(sent, shown);
}
