/*
 * Clicks a replay bar's buttons and compares what it shows with the position of a real feed
 * driver, which plays a small tape written to a temporary folder. The fixture leaves the driver at
 * 10:02:10 Madrid with its end at 10:09:59. Clicks go to the driver, and the bar's texts follow at
 * a refresh, either called by the test or made by the bar's own timer, so some checks wait for a
 * condition instead of reading at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "App/Feeds/ReplayFeedDriver.h"
#include "App/Replay/ReplayBar.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Replay/TickTapeWriter.h"
#include "Support/Pictures.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"
#include "Support/UiThreadWrites.h"

namespace replay_bar_test {

using namespace std::chrono;
using vc::app::feeds::ReplayFeedDriver;
using vc::app::replay::ReplayBar;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframes;

// 2025-01-15 (a Wednesday) 09:00 UTC = 10:00 Madrid, plus seconds.
ReplayFeedDriver::TimePoint Winter(int second) {
    return time_point_cast<milliseconds>(sys_days(year{2025} / January / 15)) + hours(9) + seconds(second);
}

class ReplayBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ten minutes of trades, one a second, from 10:00 Madrid.
        std::vector<Tick> ticks;
        // Tick times are doubles in seconds, so the millisecond count is divided by 1000.
        const double start = static_cast<double>(Winter(0).time_since_epoch().count()) / 1000;
        // Prices climb from 6000 to 6001.75 and start over after eight trades, in steps of the
        // 0.25 that is also passed to the writer.
        for (int i = 0; i < 600; ++i) ticks.push_back({start + i, 6000 + (i % 8) * 0.25, 1});
        const vc::test::FixtureWrites fixture;  // the test's own files
        vc::core::replay::TickTapeWriter::Write(folder_.Path(), "MES", year{2025} / January / 15, ticks, 0.25);
        driver_ = std::make_shared<ReplayFeedDriver>(engine_, vc::core::replay::TickTape(folder_.Path(), "MES"),
                                                     Instruments::Get("MES"));
        driver_->Start(Timeframes::M5, Winter(130), Winter(599));  // 10:02:10 to 10:09:59
        // The timeframe comes through a function, so a test can change timeframe_ while the bar
        // lives. A stop arrives at the second function, which counts it and rewinds the driver.
        bar_ = std::make_unique<ReplayBar>(driver_, [this] { return timeframe_; }, [this] {
            ++stops_;
            driver_->Rewind();
        });
    }

    void TearDown() override {
        // The bar goes first because it uses the driver, then the driver stops before the engine
        // it was built on is disposed.
        bar_.reset();
        driver_->Stop();
        engine_.Dispose();
    }

    vc::test::TempFolder folder_;
    vc::core::chart::ChartEngine engine_{Instruments::Get("MES"), Timeframes::M5, 0};
    std::shared_ptr<ReplayFeedDriver> driver_;
    vc::core::market::Timeframe timeframe_ = Timeframes::M5;
    std::unique_ptr<ReplayBar> bar_;
    int stops_ = 0;
};

TEST_F(ReplayBarTest, ANewBarIsPausedAtTheStartWithTheEndAndSpeedOne) {
    EXPECT_EQ(bar_->PlayButton()->text(), "Reproducir");
    EXPECT_EQ(bar_->SpeedList()->currentText(), "×1");
    EXPECT_EQ(bar_->SpeedList()->count(), 9);
    EXPECT_EQ(bar_->SpeedList()->itemText(8), "Máxima");
    EXPECT_EQ(bar_->PositionText()->text(), "mié 15 ene 2025  10:02:10  (Madrid)   ·   hasta mié 15 ene 10:09");

    bar_->PlayButton()->click();
    bar_->Refresh();
    EXPECT_EQ(bar_->PlayButton()->text(), "Pausar");
    bar_->PlayButton()->click();
    bar_->Refresh();
    EXPECT_EQ(bar_->PlayButton()->text(), "Reproducir");
}

TEST_F(ReplayBarTest, NextCandleOnFiveMinutesPlaysToItsEndAndStaysPaused) {
    bar_->StepButton()->click();
    // From 130 s the running five-minute candle ends at 300 s, so the step covers 170 s of tape
    // and is waited for.
    ASSERT_TRUE(vc::test::RunUntil([&] { return driver_->Position() == Winter(300); }));
    EXPECT_FALSE(driver_->IsPlaying());
    bar_->Refresh();
    EXPECT_EQ(bar_->PositionText()->text().left(25), "mié 15 ene 2025  10:05:00");
    // From 300 s a one-minute candle ends at 360 s, whereas the old five-minute value would aim at
    // 600 s.
    timeframe_ = Timeframes::M1;  // read at every click
    bar_->StepButton()->click();
    EXPECT_TRUE(vc::test::RunUntil([&] { return driver_->Position() == Winter(360); }));
}

TEST_F(ReplayBarTest, TheEndShowsWithinATimerTickAndStopStartsAgain) {
    bar_->show();
    EXPECT_TRUE(bar_->TimerActive());
    bar_->SpeedList()->setCurrentIndex(8);  // Máxima: nothing moves until play
    driver_->StepBy(milliseconds(30));
    EXPECT_EQ(driver_->Position(), Winter(130));
    bar_->PlayButton()->click();
    bar_->Refresh();
    bar_->resize(1100, bar_->sizeHint().height());
    QCoreApplication::processEvents();
    vc::test::KeepPicture(bar_->grab().toImage(), "replay-bar-playing.png");
    driver_->StepBy(milliseconds(30));
    ASSERT_TRUE(driver_->Ended());
    const auto ended = steady_clock::now();
    // Refresh is not called here, so the new text has to come from the bar's timer. The clock
    // started once the driver had ended, which leaves only the bar's own delay in the measurement.
    ASSERT_TRUE(vc::test::RunUntil([&] { return bar_->PlayButton()->text() == "Fin del replay"; }));
    // Within one refresh interval (and the slack of a loaded machine).
    EXPECT_LT(steady_clock::now() - ended, seconds(5));
    EXPECT_FALSE(bar_->PlayButton()->isEnabled());
    EXPECT_FALSE(bar_->StepButton()->isEnabled());
    QCoreApplication::processEvents();
    vc::test::KeepPicture(bar_->grab().toImage(), "replay-bar-ended.png");

    // The fixture's stop function rewinds to the start given to the driver, 130 s, and not to the
    // tape's first trade at 0 s.
    bar_->StopButton()->click();
    EXPECT_EQ(stops_, 1);
    ASSERT_TRUE(vc::test::RunUntil([&] { return bar_->PlayButton()->isEnabled(); }));
    EXPECT_EQ(bar_->PlayButton()->text(), "Reproducir");
    EXPECT_TRUE(bar_->StepButton()->isEnabled());
    EXPECT_EQ(driver_->Position(), Winter(130));

    bar_->hide();
    EXPECT_FALSE(bar_->TimerActive());
    bar_->show();
    EXPECT_TRUE(bar_->TimerActive());
}

}  // namespace replay_bar_test
