/*
 * Plays recorded days from tape files in a temporary folder and checks what the replay driver
 * sends to a chart input. Start resets the chart and posts the warm-up days and the day so far,
 * then stays paused. After Play, a step moves the recorded clock by speed times real time and
 * posts the ticks up to the new position, with a quote. The tests mostly step by hand with StepBy
 * or StepCandle; one leaves it to the driver's timer to check locking, and one runs through a real
 * ChartEngine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "App/Feeds/ReplayFeedDriver.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Replay/TickTapeWriter.h"
#include "Support/RecordingInput.h"
#include "Support/TempFolder.h"
#include "Support/UiThreadWrites.h"

namespace replay_feed_driver_test {

using namespace std::chrono;
using vc::app::feeds::ReplayFeedDriver;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframes;
using vc::core::replay::TickTape;
using vc::core::replay::TickTapeWriter;

namespace {

// Serves both as the price step of the generated ticks and as the tick size given to the tape
// writer, so the prices lie on the tape's grid.
constexpr double TickSize = 0.25;

sys_days Day(int d) { return sys_days(year{2024} / January / d); }

// Ticks every `stepMs` from 10:00:00 UTC of the day, prices rising one tick at a time.
std::vector<Tick> DayTicks(int d, int count, int stepMs) {
    std::vector<Tick> ticks;
    // 36000 seconds are the ten hours from midnight UTC to 10:00:00.
    const double start = static_cast<double>(duration_cast<seconds>(Day(d).time_since_epoch()).count()) + 36000;
    // Prices wrap after 40 ticks: i = 39 gives 4009.75 and i = 40 is back at 4000. Sizes repeat 1,
    // 2, 3, so three ticks in a row add 6 to the volume.
    for (int i = 0; i < count; ++i)
        ticks.push_back(Tick{start + i * stepMs / 1000.0, 4000 + (i % 40) * TickSize, static_cast<double>(1 + i % 3)});
    return ticks;
}

ReplayFeedDriver::TimePoint At(int d, int hour, int minute, int second, int ms = 0) {
    return time_point_cast<milliseconds>(Day(d)) + hours(hour) + minutes(minute) + seconds(second) + milliseconds(ms);
}

// Rounds instead of truncating, because a stamp such as 10:00:00.3 has no exact double and could
// otherwise come out one millisecond short.
std::int64_t MsOf(const Tick& t) { return std::llround(t.Timestamp * 1000); }

class ReplayFeedDriverTest : public ::testing::Test {
protected:
    void Write(int d, int count, int stepMs) {
        const auto ticks = DayTicks(d, count, stepMs);
        // Stays in force until Write returns, so it covers the tape written on the next line.
        const vc::test::FixtureWrites fixture;  // the test's own files
        TickTapeWriter::Write(folder_.Path(), "ES", year_month_day(Day(d)), ticks, TickSize);
    }
    // The tests call this after their Write calls. The driver they get is a local, destroyed
    // before the fixture's input_ that it posts to.
    std::unique_ptr<ReplayFeedDriver> Driver() {
        return std::make_unique<ReplayFeedDriver>(input_, TickTape(folder_.Path(), "ES"), Instruments::Get("ES"));
    }

    vc::test::TempFolder folder_;
    vc::test::RecordingInput input_;
};

TEST_F(ReplayFeedDriverTest, AStartMidDayShowsTheDaySoFarAfterThreeDaysOfWarmUp) {
    for (int d : {1, 2, 3, 4}) Write(d, 10, 1000);
    Write(8, 10, 1000);
    auto driver = Driver();
    // Days 2, 3 and 4 give 30 ticks and day 8 gives those at seconds 0 to 4, which makes 35. The
    // warm-up counts days with a tape, so the gap from day 5 to day 7 uses up none of the three.
    driver->Start(Timeframes::M5, At(8, 10, 0, 4, 500));
    const auto ticks = input_.Ticks();
    ASSERT_EQ(ticks.size(), 35u);
    EXPECT_EQ(MsOf(ticks.front()), At(2, 10, 0, 0).time_since_epoch().count());  // day 1 is left out
    EXPECT_EQ(MsOf(ticks.back()), At(8, 10, 0, 4).time_since_epoch().count());
    EXPECT_EQ(input_.Calls().front(), "reset M5");
    EXPECT_TRUE(input_.Quotes().empty());  // warm-up is not live
    EXPECT_FALSE(driver->IsPlaying());
    // The position is the requested time, not the stamp of the last tick shown, which is half a
    // second earlier.
    EXPECT_EQ(driver->Position(), At(8, 10, 0, 4, 500));
}

TEST_F(ReplayFeedDriverTest, AStartOnADayWithoutTapeBeginsWithTheNextRecordedDay) {
    Write(4, 10, 1000);
    Write(8, 10, 1000);
    auto driver = Driver();
    driver->Start(Timeframes::M5, At(5, 12, 0, 0));
    EXPECT_EQ(input_.Ticks().size(), 10u);  // day 4 as warm-up only
    // Drops the warm-up ticks, so the count below covers just what playing sends.
    input_.Clear();
    // At infinite speed a single 30 ms step plays everything that remains, so the end is reached
    // without a loop.
    driver->SetSpeed(std::numeric_limits<double>::infinity());
    driver->Play();
    driver->StepBy(milliseconds(30));
    const auto played = input_.Ticks();
    ASSERT_EQ(played.size(), 10u);
    EXPECT_EQ(MsOf(played.front()), At(8, 10, 0, 0).time_since_epoch().count());
    EXPECT_TRUE(driver->Ended());
    EXPECT_FALSE(driver->IsPlaying());
}

TEST_F(ReplayFeedDriverTest, TheClockAdvancesBySpeedTimesRealTime) {
    Write(8, 1200, 100);
    auto driver = Driver();
    driver->Start(Timeframes::M5, At(8, 10, 0, 0));
    // The tick stamped exactly at the start is not shown by Start. It is left for the first step,
    // which would otherwise post it twice.
    EXPECT_TRUE(input_.Ticks().empty());
    std::vector<std::size_t> events;
    driver->TicksPlayed().connect([&](const std::vector<Tick>& t) { events.push_back(t.size()); });
    driver->StepBy(milliseconds(30));  // paused: nothing
    EXPECT_TRUE(input_.Ticks().empty());
    driver->SetSpeed(10);
    driver->Play();
    driver->StepBy(milliseconds(30));
    // 30 ms of real time at speed 10 is 300 ms of recorded time. The tick at the new position is
    // included, hence four ticks and not three.
    EXPECT_EQ(driver->Position(), At(8, 10, 0, 0, 300));
    EXPECT_EQ(input_.Ticks().size(), 4u);  // 0, 100, 200 and 300 ms
    ASSERT_EQ(input_.Quotes().size(), 1u);
    // The expected bid and ask are both the price of the last trade played.
    EXPECT_EQ(input_.Quotes()[0].Bid, input_.Ticks().back().Price);
    EXPECT_EQ(input_.Quotes()[0].Ask, input_.Ticks().back().Price);
    // The four ticks arrive in one signal, and the paused step before them raised none.
    EXPECT_EQ(events, std::vector<std::size_t>{4});
    driver->SetSpeed(60);
    driver->StepBy(milliseconds(1000));  // one recorded minute per real second
    EXPECT_EQ(driver->Position(), At(8, 10, 1, 0, 300));
    // The step runs from 300 ms to 60300 ms. The last tick played is number 603, so counting from
    // 0 there are 604.
    EXPECT_EQ(input_.Ticks().size(), 604u);
}

TEST_F(ReplayFeedDriverTest, AMaximumSpeedStepPastTheEndStopsAtTheEnd) {
    Write(8, 100, 100);
    Write(9, 100, 100);
    auto driver = Driver();
    // The third argument is the end. It lies between the ticks at 2.0 s and 2.1 s, so ticks 0 to
    // 20 are played, 21 in all, and neither the rest of the day nor day 9 follows.
    driver->Start(Timeframes::M5, At(8, 10, 0, 0), At(8, 10, 0, 2, 50));
    driver->SetSpeed(std::numeric_limits<double>::infinity());
    driver->Play();
    driver->StepBy(milliseconds(30));
    EXPECT_EQ(input_.Ticks().size(), 21u);
    // The clock stops at the end itself, 50 ms after the last tick played, even though the speed
    // has no limit.
    EXPECT_EQ(driver->Position(), At(8, 10, 0, 2, 50));
    EXPECT_TRUE(driver->Ended());
    EXPECT_FALSE(driver->IsPlaying());
    driver->Play();  // after the end: nothing
    EXPECT_FALSE(driver->IsPlaying());
}

TEST_F(ReplayFeedDriverTest, StepCandleFromABoundaryPlaysOneWholeCandle) {
    Write(8, 1500, 100);
    auto driver = Driver();
    driver->Start(Timeframes::M5, At(8, 10, 0, 0));
    driver->Play();
    // Steps by the M1 candle given here, not by the chart's M5, and leaves the replay paused
    // although it was playing.
    driver->StepCandle(Timeframes::M1);
    EXPECT_FALSE(driver->IsPlaying());
    EXPECT_EQ(driver->Position(), At(8, 10, 1, 0));
    // One more than the 600 ticks of a minute: the one stamped 10:01:00.000 is played too,
    // although it belongs to the next candle.
    EXPECT_EQ(input_.Ticks().size(), 601u);
}

TEST_F(ReplayFeedDriverTest, RewindAfterATimeframeChangeReturnsToTheChosenStart) {
    Write(8, 1200, 100);
    auto driver = Driver();
    driver->Start(Timeframes::M5, At(8, 10, 0, 0));
    driver->SetSpeed(10);
    driver->Play();
    driver->StepBy(milliseconds(30));
    driver->ChangeTimeframe(Timeframes::M1);
    EXPECT_EQ(driver->Position(), At(8, 10, 0, 0, 300));
    // Ticks 0, 100 and 200 ms. As with Start, the tick at the position itself, 300 ms, is held
    // back for the next step.
    EXPECT_EQ(input_.Ticks().size(), 3u);  // the day before the position again
    driver->Rewind();
    EXPECT_EQ(driver->Position(), At(8, 10, 0, 0));
    const auto calls = input_.Calls();
    // One reset for the change and one for the rewind, which shows that Rewind goes back to the
    // first start time but keeps the new timeframe.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "reset M1"), 2);
}

TEST_F(ReplayFeedDriverTest, AHandlerThatWaitsForAnotherThreadBlocksNeitherTheLockNorStop) {
    Write(8, 100000, 1);
    auto driver = Driver();
    driver->Start(Timeframes::M5, At(8, 10, 0, 0));
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    driver->TicksPlayed().connect([&](const std::vector<Tick>&) {
        // Just the first call blocks. Later ones would be counted and return, so the count at the
        // end shows whether playing went on.
        if (calls.fetch_add(1) == 0) {
            entered.set_value();
            released.wait();  // like a handler that waits for the UI thread
        }
    });
    driver->SetSpeed(std::numeric_limits<double>::infinity());
    driver->Play();  // the 30 ms timer plays
    ASSERT_EQ(entered.get_future().wait_for(seconds(5)), std::future_status::ready);

    // While the handler waits: the lock is free, and Stop returns.
    auto control = std::async(std::launch::async, [&] {
        // Runs on another thread, so a lock held during the handler shows up as a failed wait
        // below instead of hanging the test here.
        driver->Pause();
        (void)driver->Position();
        driver->Stop();
    });
    EXPECT_EQ(control.wait_for(seconds(5)), std::future_status::ready);
    const std::size_t posted = input_.Ticks().size();
    // Has to come before control.get(): if Stop did wait for the handler, get would never return
    // while the handler is still held.
    release.set_value();
    control.get();
    // Longer than three periods of the 30 ms timer, so a timer still running after Stop would have
    // posted more by now.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(input_.Ticks().size(), posted);  // nothing after Stop
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(ReplayFeedDriverTest, PlaysThroughTheChartEngineAtTheChosenSpeeds) {
    Write(8, 3000, 100);  // five minutes of trades, 10 a second
    vc::core::chart::ChartEngine engine(Instruments::Get("ES"), Timeframes::M1, 0);
    // Declared after the engine it posts to, so it is destroyed first.
    ReplayFeedDriver driver(engine, TickTape(folder_.Path(), "ES"), Instruments::Get("ES"));
    driver.Start(Timeframes::M1, At(8, 10, 0, 0));
    const auto volumeOf = [&] {
        const auto snapshot = engine.FlushAsync().get();
        double volume = 0;
        for (std::size_t i = 0; i < snapshot->Candles.size(); ++i) volume += snapshot->Candles[static_cast<std::int64_t>(i)].TotalVolume();
        return std::make_pair(snapshot->Candles.Count(), volume);
    };
    double expected = 0;
    const auto ticks = DayTicks(8, 3000, 100);
    // Includes the tick exactly at ms, as playing does. For 71000 that is ticks 0 to 710: 711
    // ticks, or 237 rounds of 1 + 2 + 3, a volume of 1422.
    const auto expectedUpTo = [&](int ms) {
        double v = 0;
        for (int i = 0; i < 3000 && i * 100 <= ms; ++i) v += ticks[static_cast<std::size_t>(i)].Size;
        return v;
    };
    driver.Play();
    for (const double speed : {1.0, 10.0, 60.0}) {
        driver.SetSpeed(speed);
        driver.StepBy(milliseconds(1000));
    }
    // 1 s + 10 s + 60 s of recorded time.
    expected = expectedUpTo(71000);
    auto [count, volume] = volumeOf();
    // 71 seconds from 10:00:00 reach into the second one-minute candle.
    EXPECT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(volume, expected);
    driver.SetSpeed(std::numeric_limits<double>::infinity());
    driver.StepBy(milliseconds(30));
    std::tie(count, volume) = volumeOf();
    EXPECT_EQ(count, 5);
    // The bound of 3000 ticks applies here, since the last is stamped 299900 ms. The whole tape
    // comes to 1000 rounds of 6, a volume of 6000, over five candles.
    EXPECT_DOUBLE_EQ(volume, expectedUpTo(300000));
    EXPECT_TRUE(driver.Ended());
    // The driver stops before the engine is disposed, so no step can post to an engine that is
    // gone.
    driver.Stop();
    engine.Dispose();
}

TEST(ReplaySpeedsTest, Labels) {
    std::vector<std::string> labels;
    // Fixes both the order and the text of the speeds, so a speed added to the list fails here
    // until its label is added too.
    for (double s : ReplayFeedDriver::Speeds) labels.push_back(ReplayFeedDriver::SpeedLabel(s));
    EXPECT_EQ(labels, (std::vector<std::string>{"×1", "×2", "×5", "×10", "×30", "×60", "×300", "×1000", "Máxima"}));
}

}  // namespace

}  // namespace replay_feed_driver_test
