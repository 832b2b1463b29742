/*
 * Replays recorded trades by moving a position in Unix milliseconds along the tape and posting the
 * trades it passes. The state sits in a shared core; timer steps, StepBy and candle steps advance
 * it through one of two emit routines, one driven by a target time and the other by a trade
 * budget, and both end in the same posting routine. Start has to come first, since a stopped core
 * plays nothing, and a rewind or timeframe change is a new Start. A batch is posted under the
 * mutex and raised to the listeners after it.
 */
#include "App/Feeds/ReplayFeedDriver.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Market/Timeframes.h"

namespace vc::app::feeds {

using core::market::Tick;
using core::replay::TickDay;
using Clock = std::chrono::steady_clock;

namespace {

// In slices of ReplayFeedDriver::PostSlice trades.
void PostSliced(core::chart::IChartInput& input, const std::vector<Tick>& ticks) {
    // 12,000 trades go out as 5,000, 5,000 and 2,000; an empty list posts nothing. Each slice is a
    // copy of its own, so the caller can still move its list away afterwards.
    for (std::size_t i = 0; i < ticks.size(); i += ReplayFeedDriver::PostSlice) {
        const auto first = ticks.begin() + static_cast<std::ptrdiff_t>(i);
        const auto last = ticks.begin() + static_cast<std::ptrdiff_t>(std::min(ticks.size(), i + ReplayFeedDriver::PostSlice));
        input.PostTicks(std::make_shared<const std::vector<Tick>>(first, last));
    }
}

}  // namespace

// Owned jointly by the driver and the timer callback, so a step that outlasts the driver still
// finds its lock and flags. The chart input is a plain reference and is protected by `stopped`
// instead: a step checks that flag under the mutex before it posts.
struct ReplayFeedDriver::Core {
    Core(core::chart::IChartInput& in, core::replay::TickTape t, core::market::Instrument i)
        : input(in), tape(std::move(t)), instrument(std::move(i)) {}

    core::chart::IChartInput& input;
    const core::replay::TickTape tape;
    const core::market::Instrument instrument;
    TicksSignal ticksPlayed{core::common::CatchingCombiner("ReplayFeedDriver.TicksPlayed")};

    mutable std::mutex mutex;
    Clock::time_point stopwatch = Clock::now();
    // The day being played; null before the first Start and once no later day can be read.
    std::shared_ptr<const TickDay> currentDay;
    core::market::Timeframe timeframe = *core::market::Timeframes::Table.front();
    // Replay time, which may lie between two trades or in the gap between two days. Which trades
    // of the current day are played is decided by `index`, not by this.
    std::int64_t position = 0;
    std::int64_t fromMs = 0;
    std::int64_t toMs = NoEnd;
    double speed = 1.0;
    // The next trade of the current day to play. It may equal the day's count, for instance when
    // the start moment lies after the day's last trade; the next emit then moves on to a later
    // day.
    std::int32_t index = 0;
    bool playing = false;
    bool ended = false;
    bool stopped = true;   // no step posts any more
    bool raising = false;  // a step is raising TicksPlayed outside the lock

    std::int64_t TimeOf(const TickDay& day, std::int32_t i) const {
        return day.StartUnixMilliseconds() + day.Milliseconds()[static_cast<std::size_t>(i)];
    }

    Tick TickOf(const TickDay& day, std::int32_t i) const {
        Tick t;
        // The tape counts time in milliseconds and prices in whole ticks, while a Tick carries
        // seconds and a price: 20,000 ticks of size 0.25 become 5,000.
        t.Timestamp = static_cast<double>(TimeOf(day, i)) / 1000.0;
        t.Price = day.PriceTicks()[static_cast<std::size_t>(i)] * instrument.TickSize;
        t.Size = day.Volumes()[static_cast<std::size_t>(i)];
        return t;
    }

    std::shared_ptr<const TickDay> ReadDay(std::chrono::year_month_day date) const {
        try {
            return tape.Read(date);
        } catch (...) {
            // An unreadable day is logged and comes back as null, which the callers treat as a day
            // to skip, so one bad day does not end the replay.
            core::common::AppLog::Warning("Replay: no se pudo leer un día de la cinta de ticks", std::current_exception());
            return nullptr;
        }
    }

    void AppendAll(const TickDay& day, std::int32_t from, std::int32_t to, std::vector<Tick>& out) const {
        for (std::int32_t i = from; i < to; ++i) out.push_back(TickOf(day, i));
    }

    // The first day after `date` that reads as a day becomes the current one; none: the tape ended.
    bool LoadNextDayAfterLocked(std::chrono::year_month_day date) {
        // Relies on the tape listing its days in ascending order: the first later day that can be
        // used is taken as the next one. Days without trades are passed over, so a day loaded here
        // has a trade at index 0.
        for (const auto& d : tape.Days()) {
            if (d <= date) continue;
            if (auto day = ReadDay(d); day && day->Count() > 0) {
                currentDay = std::move(day);
                index = 0;
                return true;
            }
        }
        currentDay = nullptr;
        ended = true;
        return false;
    }

    // Warm-up batches (live false) reach the chart as trades alone; live ones also set the quote,
    // with bid and ask both at the last price, and are handed back through `played` for raising.
    // The price is read before the list is moved out.
    void PostLocked(std::vector<Tick> ticks, bool live, std::vector<Tick>* played) {
        PostSliced(input, ticks);
        if (!live || ticks.empty()) return;
        const double p = ticks.back().Price;
        input.PostQuote(p, p);
        if (played) *played = std::move(ticks);
    }

    void EmitUntilLocked(std::int64_t target, std::vector<Tick>* played) {
        // The end is inclusive: a trade stamped exactly at toMs is still played, a later one is
        // not.
        target = std::min(target, toMs);
        std::vector<Tick> list;
        std::optional<std::int64_t> lastCollected;
        while (currentDay) {
            const TickDay& day = *currentDay;
            while (index < day.Count() && TimeOf(day, index) <= target) {
                list.push_back(TickOf(day, index));
                lastCollected = TimeOf(day, index);
                ++index;
            }
            if (index < day.Count()) break;
            // The date is passed by value because the load replaces the day that `day` refers to;
            // after this call the loop has to go through currentDay again.
            if (!LoadNextDayAfterLocked(day.Date())) break;
            if (target < TimeOf(*currentDay, 0)) break;
        }
        // When the tape runs out, the position rests on the last trade rather than on the target:
        // from 1,000 with target 5,000 and a last trade at 1,400 it becomes 1,400. With nothing
        // collected it stays where it was.
        if (ended) target = std::max(position, lastCollected.value_or(0));
        position = target;
        if (position >= toMs) ended = true;
        PostLocked(std::move(list), true, played);
    }

    void EmitBudgetLocked(std::int64_t budget, std::vector<Tick>* played) {
        if (!currentDay) {
            ended = true;
            return;
        }
        std::vector<Tick> list;
        std::vector<std::int64_t> times;
        while (currentDay && budget > 0) {
            const TickDay& day = *currentDay;
            // A budget of 120,000 with 100,000 trades left in the day takes those, then up to
            // 20,000 of the next day. A day that is used up is replaced even when the budget is
            // spent with it.
            const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(day.Count() - index, budget));
            for (std::int32_t i = index; i < index + n; ++i) {
                list.push_back(TickOf(day, i));
                times.push_back(TimeOf(day, i));
            }
            index += n;
            budget -= n;
            if (index < day.Count()) continue;
            if (!LoadNextDayAfterLocked(day.Date())) break;
        }
        // The budget ignores the end time, so trades past toMs are trimmed from the tail here.
        // Trimming means the end was reached: the position is set to it and `ended` keeps Play
        // from resuming.
        std::size_t kept = list.size();
        while (kept > 0 && times[kept - 1] > toMs) --kept;
        const bool cut = kept < list.size();
        list.resize(kept);
        if (kept > 0) position = std::max(position, times[kept - 1]);
        if (cut) {
            position = toMs;
            ended = true;
        }
        PostLocked(std::move(list), true, played);
    }

    void Raise(std::vector<Tick>& played) {
        if (played.empty()) return;
        // Called without the mutex, so a handler may call Pause or Position, which lock it. The
        // flag set by the step is cleared once the handlers have returned.
        ticksPlayed(played);
        std::lock_guard lock(mutex);
        raising = false;
    }

    // One timer step with the real time elapsed; raises TicksPlayed after the lock.
    void Step(std::optional<std::chrono::milliseconds> elapsedOverride) {
        std::vector<Tick> played;
        {
            std::lock_guard lock(mutex);
            if (stopped) return;
            const auto now = Clock::now();
            const auto elapsed = elapsedOverride.value_or(std::chrono::duration_cast<std::chrono::milliseconds>(now - stopwatch));
            // Restarted on paused steps too, so time spent paused is not played later.
            stopwatch = now;
            if (!playing) return;
            if (std::isfinite(speed)) {
                // At speed 10, a step of 31 real milliseconds moves the position by 310; a
                // fraction of a millisecond is dropped.
                const double advance = std::trunc(speed * static_cast<double>(elapsed.count()));
                const double target = static_cast<double>(position) + advance;
                // Compared as doubles before the cast, because converting a double beyond the
                // 64-bit range to an integer is undefined.
                EmitUntilLocked(target >= static_cast<double>(NoEnd) ? NoEnd : static_cast<std::int64_t>(target), &played);
            } else {
                EmitBudgetLocked(MaximumSpeedBudget, &played);
            }
            if (ended && playing) playing = false;
            // Set while the lock is still held, so that Stop cannot slip in between the posting
            // and the raising without seeing it.
            raising = !played.empty();
        }
        Raise(played);
    }
};

ReplayFeedDriver::ReplayFeedDriver(core::chart::IChartInput& input, core::replay::TickTape tape,
                                   core::market::Instrument instrument)
    : core_(std::make_shared<Core>(input, std::move(tape), std::move(instrument))) {}

ReplayFeedDriver::~ReplayFeedDriver() { Stop(); }

ReplayFeedDriver::TicksSignal& ReplayFeedDriver::TicksPlayed() noexcept { return core_->ticksPlayed; }

void ReplayFeedDriver::Start(const core::market::Timeframe& timeframe, TimePoint from, std::optional<TimePoint> to) {
    // Ends the previous run before its state is replaced. It must come before the lock below,
    // since Stop takes the same mutex.
    Stop();
    Core& c = *core_;
    {
        std::lock_guard lock(c.mutex);
        c.stopped = false;
        c.timeframe = timeframe;
        c.fromMs = from.time_since_epoch().count();
        c.toMs = to ? to->time_since_epoch().count() : NoEnd;
        c.input.Reset(c.instrument, timeframe);
        c.playing = false;
        c.ended = false;
        c.position = c.fromMs;
        c.currentDay = nullptr;
        c.index = 0;

        const std::chrono::year_month_day fromDay{std::chrono::floor<std::chrono::days>(from)};
        std::vector<std::chrono::year_month_day> before;
        for (const auto& d : c.tape.Days())
            if (d < fromDay) before.push_back(d);
        // With five earlier days in the tape this is 2, so the last three are posted; with three
        // or fewer it is 0. Days that cannot be read still count towards the three.
        const std::size_t first = before.size() > WarmUpDays ? before.size() - WarmUpDays : 0;
        for (std::size_t i = first; i < before.size(); ++i) {
            if (auto day = c.ReadDay(before[i])) {
                std::vector<Tick> ticks;
                c.AppendAll(*day, 0, day->Count(), ticks);
                c.PostLocked(std::move(ticks), false, nullptr);
            }
        }

        const auto& days = c.tape.Days();
        if (std::find(days.begin(), days.end(), fromDay) != days.end()) {
            if (auto day = c.ReadDay(fromDay); day && day->Count() > 0) {
                c.currentDay = day;
                const std::int64_t offset = c.position - day->StartUnixMilliseconds();
                // For a start at 10:00 the offset is 36,000,000 ms. The clamp to one day's length
                // keeps the value within 32 bits. Trades before the index are posted below as
                // warm-up, those from it on are left for playing.
                c.index = day->FirstAtOrAfter(static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, 0, 86400000)));
            }
        }
        // Without a usable start day the replay waits at the first later day; if there is none
        // either, it is ended at once and Play does nothing.
        if (!c.currentDay) c.LoadNextDayAfterLocked(fromDay);
        if (c.currentDay && c.currentDay->Date() == fromDay) {
            std::vector<Tick> ticks;
            c.AppendAll(*c.currentDay, 0, c.index, ticks);
            c.PostLocked(std::move(ticks), false, nullptr);
        }
        c.stopwatch = Clock::now();
    }
    timer_.Start(StepPeriod, [core = core_] { core->Step(std::nullopt); }, "replay");
}

void ReplayFeedDriver::Play() {
    std::lock_guard lock(core_->mutex);
    if (core_->ended) return;
    core_->playing = true;
    core_->stopwatch = Clock::now();
}

void ReplayFeedDriver::Pause() {
    std::lock_guard lock(core_->mutex);
    core_->playing = false;
}

void ReplayFeedDriver::SetSpeed(double speed) {
    std::lock_guard lock(core_->mutex);
    core_->speed = speed;
}

void ReplayFeedDriver::StepCandle(const core::market::Timeframe& timeframe) {
    std::vector<Tick> played;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->stopped) return;
        core_->playing = false;
        const std::int64_t s = timeframe.Seconds;
        // Aims at the next multiple of the timeframe: with 60 s and a position of 125,000 ms the
        // target is 180,000. A position already on a boundary advances a whole candle, from
        // 180,000 to 240,000.
        core_->EmitUntilLocked(s * (core_->position / 1000 / s + 1) * 1000, &played);
        core_->raising = !played.empty();
    }
    core_->Raise(played);
}

void ReplayFeedDriver::ChangeTimeframe(const core::market::Timeframe& timeframe) {
    std::int64_t position, from, to;
    {
        std::lock_guard lock(core_->mutex);
        position = core_->position;
        from = core_->fromMs;
        to = core_->toMs;
    }
    // Starting at the current position turns everything played so far into warm-up for the new
    // timeframe. Start pauses the replay but leaves the speed as it was.
    Start(timeframe, TimePoint(std::chrono::milliseconds(position)),
          to == NoEnd ? std::nullopt : std::optional<TimePoint>(TimePoint(std::chrono::milliseconds(to))));
    std::lock_guard lock(core_->mutex);
    // Start has just set the beginning to the position. Putting the old one back keeps Rewind
    // meaningful: a replay begun at 9:30 and switched at 11:00 still rewinds to 9:30.
    core_->fromMs = from;
}

void ReplayFeedDriver::Rewind() {
    core::market::Timeframe timeframe = core::market::Timeframes::Default;
    std::int64_t from, to;
    {
        std::lock_guard lock(core_->mutex);
        timeframe = core_->timeframe;
        from = core_->fromMs;
        to = core_->toMs;
    }
    Start(timeframe, TimePoint(std::chrono::milliseconds(from)),
          to == NoEnd ? std::nullopt : std::optional<TimePoint>(TimePoint(std::chrono::milliseconds(to))));
}

void ReplayFeedDriver::PlayInto(core::chart::IChartInput& chart, const core::market::Timeframe& timeframe,
                                std::chrono::seconds span) {
    Core& c = *core_;
    // Held throughout, so no step can play a trade between this snapshot and the trades that
    // follow, which would leave a gap or a duplicate in the chart.
    std::lock_guard lock(c.mutex);
    chart.Reset(c.instrument, timeframe);
    if (c.stopped) return;
    const std::int64_t since = c.position - std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
    const auto dayOf = [](std::int64_t ms) {
        return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(TimePoint(std::chrono::milliseconds(ms)))};
    };
    const std::chrono::year_month_day first = dayOf(since), last = dayOf(c.position);
    std::vector<Tick> played;
    for (const auto& d : c.tape.Days()) {
        if (d < first || last < d) continue;
        // The current day is played up to its index; the days before it whole, up to the position.
        const bool current = c.currentDay && c.currentDay->Date() == d;
        if (c.currentDay && c.currentDay->Date() < d) break;
        const std::shared_ptr<const TickDay> day = current ? c.currentDay : c.ReadDay(d);
        if (!day) continue;
        const std::int32_t end = current ? c.index : day->Count();
        for (std::int32_t i = 0; i < end; ++i) {
            const std::int64_t t = c.TimeOf(*day, i);
            // In the current day the index decides instead of the position: right after Start, a
            // trade stamped exactly at the position is still to be played and must not appear here
            // already.
            if (t >= since && (current || t <= c.position)) played.push_back(c.TickOf(*day, i));
        }
    }
    PostSliced(chart, played);
}

ReplayFeedDriver::TimePoint ReplayFeedDriver::Position() const {
    std::lock_guard lock(core_->mutex);
    return TimePoint(std::chrono::milliseconds(core_->position));
}

ReplayFeedDriver::TimePoint ReplayFeedDriver::To() const {
    std::lock_guard lock(core_->mutex);
    return TimePoint(std::chrono::milliseconds(core_->toMs));
}

bool ReplayFeedDriver::IsPlaying() const {
    std::lock_guard lock(core_->mutex);
    return core_->playing;
}

bool ReplayFeedDriver::Ended() const {
    std::lock_guard lock(core_->mutex);
    return core_->ended;
}

void ReplayFeedDriver::StepBy(std::chrono::milliseconds elapsed) { core_->Step(elapsed); }

void ReplayFeedDriver::Stop() {
    bool raising;
    {
        std::lock_guard lock(core_->mutex);
        // Taking the lock waits out a step that is posting; a step that gets the lock later sees
        // the flag and returns.
        core_->stopped = true;
        raising = core_->raising;
    }
    timer_.Stop(!raising);
}

std::string ReplayFeedDriver::SpeedLabel(double speed) {
    if (!std::isfinite(speed)) return "Máxima";
    return "×" + core::common::FormatNumber(speed, "0");
}

}  // namespace vc::app::feeds
