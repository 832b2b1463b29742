#pragma once
// Plays recorded per-day tick tapes into a chart as if live: a warm-up of the three recorded days
// before the start, the start day up to the start moment, then 30 ms steps at a chosen speed
// (+∞: as fast as a budget of 120 000 trades per step allows), with candle stepping, rewind and
// timeframe changes. All state is touched under one lock, posting included; TicksPlayed is raised
// after the lock is released, on the step thread, so that a handler that waits on another thread
// can never block Stop, Pause or a speed change.

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "App/Feeds/TimerThread.h"
#include "Core/Chart/IChartInput.h"
#include "Core/Common/CatchingCombiner.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframe.h"
#include "Core/Replay/TickTape.h"

namespace vc::app::feeds {

class ReplayFeedDriver {
public:
    using TimePoint = std::chrono::sys_time<std::chrono::milliseconds>;
    using TicksSignal = boost::signals2::signal<void(const std::vector<core::market::Tick>&), core::common::CatchingCombiner>;

    static constexpr std::int64_t NoEnd = std::numeric_limits<std::int64_t>::max();
    static constexpr std::chrono::milliseconds StepPeriod{30};
    static constexpr int WarmUpDays = 3;
    static constexpr std::int64_t MaximumSpeedBudget = 120000;
    static constexpr std::size_t PostSlice = 5000;
    // The speeds the replay bar offers; the last is "Máxima".
    static constexpr double Speeds[] = {1, 2, 5, 10, 30, 60, 300, 1000, std::numeric_limits<double>::infinity()};

    ReplayFeedDriver(core::chart::IChartInput& input, core::replay::TickTape tape, core::market::Instrument instrument);
    ~ReplayFeedDriver();

    ReplayFeedDriver(const ReplayFeedDriver&) = delete;
    ReplayFeedDriver& operator=(const ReplayFeedDriver&) = delete;

    // Resets the chart, warms it up and plays the start day up to `from`; paused afterwards.
    void Start(const core::market::Timeframe& timeframe, TimePoint from, std::optional<TimePoint> to = std::nullopt);
    void Play();
    void Pause();
    void SetSpeed(double speed);
    void StepCandle(const core::market::Timeframe& timeframe);
    void ChangeTimeframe(const core::market::Timeframe& timeframe);
    void Rewind();
    // Starts `chart` over in `timeframe` on the trades played in the last `span` before the
    // position; the trades played afterwards reach it through the input, as they reach the others.
    void PlayInto(core::chart::IChartInput& chart, const core::market::Timeframe& timeframe, std::chrono::seconds span);

    TimePoint Position() const;
    // The end; the largest representable time without one.
    TimePoint To() const;
    bool IsPlaying() const;
    bool Ended() const;

    // After Stop no trade of the run reaches the chart any more. It waits for a step that is
    // posting; a step that is already raising TicksPlayed finishes on its own.
    void Stop();
    void Dispose() { Stop(); }

    // One step of the timer, with the given real time elapsed since the last one (tests drive the
    // clock with it; the timer uses the stopwatch).
    void StepBy(std::chrono::milliseconds elapsed);

    // Raised on the step thread (or the caller of StepBy/StepCandle) after each played batch.
    TicksSignal& TicksPlayed() noexcept;

    // Speed label of the replay bar: "×" and the number, or "Máxima".
    static std::string SpeedLabel(double speed);

private:
    struct Core;
    std::shared_ptr<Core> core_;
    TimerThread timer_;
};

}  // namespace vc::app::feeds
