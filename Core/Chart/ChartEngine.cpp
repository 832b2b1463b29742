/*
 * Turns posted trades, quotes, candles and settings into immutable chart snapshots on one worker
 * thread. The posting methods run on the caller's thread and do little more than queue an input
 * under the mutex; the worker swaps the queue out, applies the inputs in order without the lock,
 * and publishes when something changed and the publish interval has passed. Candles, quote and
 * caches belong to the worker, so they need no lock. Closed candles are shared between snapshots,
 * and stamps decide whether each overlay or range profile is reused or computed again. Disposal
 * stops the worker, drops what is queued and cancels waiting flushes.
 */
#include "Core/Chart/ChartEngine.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Core/Analysis/CrtPattern.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/ThreadName.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorInput.h"
#include "Core/Indicators/Profiles/RangeProfile.h"

namespace vc::core::chart {

namespace {

// Capacity of the first closed-candle array, and the least that a rebuild reserves, so that a
// short chart does not need a larger copy after its first few candles.
constexpr std::int32_t InitialClosedCapacity = 256;

// Returns an empty array with the space already reserved: appending up to that capacity moves no
// element, which Publish relies on when it shares the array with published lists.
std::shared_ptr<std::vector<market::FrozenCandle>> NewClosedArray(std::int32_t capacity) {
    auto array = std::make_shared<std::vector<market::FrozenCandle>>();
    array->reserve(static_cast<std::size_t>(capacity));
    return array;
}

// One shared empty list for all callers, so a snapshot without marked ranges costs no allocation
// and its list is not null.
const ChartSnapshot::RangeProfileList& NoRangeProfiles() {
    static const ChartSnapshot::RangeProfileList none = std::make_shared<const std::vector<indicators::RangeProfileView>>();
    return none;
}

}  // namespace

// A null clock, local time source or catalog is replaced by the real one. Milliseconds are held as
// units of 100 ns: 50 ms becomes 500,000. NewHud reads the instrument and the timeframe, and the
// first publish time reads the clock, so those members must be declared before the ones built from
// them; initialisation follows the declaration order, not this list.
ChartEngine::ChartEngine(const market::Instrument& instrument, const market::Timeframe& timeframe,
                         int publishIntervalMs, std::shared_ptr<const indicators::IndicatorMap> catalog,
                         std::shared_ptr<common::MonotonicClock> clock,
                         std::function<common::LocalDateTime()> localNow)
    : publishIntervalTicks_(static_cast<std::int64_t>(publishIntervalMs) * 10'000),
      latest_(std::make_shared<const ChartSnapshot>(ChartSnapshot::EmptyFor(instrument, timeframe))),
      clock_(clock ? std::move(clock) : common::MonotonicClock::Steady()),
      localNow_(localNow ? std::move(localNow) : std::function<common::LocalDateTime()>(common::LocalNow)),
      instrument_(instrument),
      timeframe_(timeframe),
      hud_(NewHud()),
      crtTrend_(timeframe),
      aggregator_(instrument.TickSize, timeframe),
      closed_(NewClosedArray(InitialClosedCapacity)),
      lastPublishAt_(clock_->Now()),
      catalog_(catalog ? std::move(catalog) : indicators::IndicatorCatalog::All()) {
    // Started in the body, once the members in the list above are built, because Run reads them at
    // once.
    worker_ = std::thread([this] { Run(); });
}

// Stops and joins the worker through Dispose. An exception that left a destructor would end the
// program, so it is logged instead.
ChartEngine::~ChartEngine() {
    try {
        Dispose();
    } catch (...) {
        common::AppLog::Uncaught("ChartEngine.Dispose", std::current_exception());
        if (worker_.joinable()) worker_.detach();
    }
}

// ---- posting -------------------------------------------------------------------------------

void ChartEngine::Post(Input input) {
    // Decided under the lock, used after it: a worker notified while the mutex is held would wake
    // only to block on it.
    bool wake;
    {
        std::lock_guard lock(mutex_);
        // Reached after Dispose, and also once the worker has ended by itself, so nothing is
        // queued that no thread would take.
        if (completed_) throw common::ObjectDisposedError("ChartEngine");
        // Counts the same inputs that Apply counts in historyLoads_: a history, or a reset that
        // brings one. A caller can compare this with the HistoryLoads of a snapshot to see whether
        // a posted load is in it yet. Recorded and missing candles do not count.
        const auto* reset = std::get_if<ResetInput>(&input);
        if (std::holds_alternative<HistoryInput>(input) || (reset && reset->History))
            historyPosts_.fetch_add(1, std::memory_order_acq_rel);
        pending_.push_back(std::move(input));
        // The worker sets this flag under the same mutex just before it sleeps. While it is false
        // the worker is busy and looks at the queue again before sleeping, so no notification is
        // needed.
        wake = workerWaiting_;
    }
    if (wake) wake_.notify_one();
}

// A malformed trade travels as a count, so that the discard counter is touched by the worker
// alone. It does not refresh the live-data stamp either.
void ChartEngine::PostTick(const market::Tick& tick) {
    if (!market::TickPlausibility::IsWellFormed(tick)) {
        Post(RefusedTicksInput{1});
        return;
    }
    // The arrival time by the engine's own clock, not the trade's time. Zero means that no live
    // trade has come, hence the minimum of 1. Batches from PostTicks leave the stamp alone.
    lastLiveTickStamp_.store(std::max<std::int64_t>(1, clock_->Now().count()), std::memory_order_relaxed);
    Post(TicksInput{nullptr, tick});
}

void ChartEngine::PostTicks(history::TickBatch ticks) {
    // Apply reads a null batch as a single trade, so a null one must become an empty one here.
    if (!ticks) ticks = std::make_shared<const std::vector<market::Tick>>();
    const auto wellFormed = [](const market::Tick& t) { return market::TickPlausibility::IsWellFormed(t); };
    const auto refused = std::count_if(ticks->begin(), ticks->end(), [&](const market::Tick& t) { return !wellFormed(t); });
    // The batch is copied only when it holds malformed trades; otherwise the caller's list is
    // shared as it is. Of 5 trades with 2 malformed, a count of 2 is posted, then a new batch with
    // the other 3.
    if (refused > 0) {
        auto kept = std::make_shared<std::vector<market::Tick>>();
        kept->reserve(ticks->size() - static_cast<std::size_t>(refused));
        std::copy_if(ticks->begin(), ticks->end(), std::back_inserter(*kept), wellFormed);
        Post(RefusedTicksInput{refused});
        ticks = std::move(kept);
    }
    Post(TicksInput{std::move(ticks), {}});
}

void ChartEngine::PostQuote(double bid, double ask) { Post(QuoteInput{bid, ask}); }

void ChartEngine::PostHistory(std::vector<market::FootprintCandle> candles) { Post(HistoryInput{std::move(candles)}); }

void ChartEngine::PostRecordedCandles(std::vector<market::FootprintCandle> candles) {
    Post(RecordedCandlesInput{std::move(candles)});
}

void ChartEngine::PostMissingCandles(std::vector<market::FootprintCandle> candles) {
    Post(MissingCandlesInput{std::move(candles)});
}

// Without a history the chart starts empty, and the reset does not count as a history load.
void ChartEngine::Reset(const market::Instrument& instrument, const market::Timeframe& timeframe) {
    Post(ResetInput{instrument, timeframe, std::nullopt});
}

// The switch and its candles travel as one input, so no snapshot of the empty new chart can be
// published between them, as could happen with Reset followed by PostHistory.
void ChartEngine::ResetWithHistory(const market::Instrument& instrument, const market::Timeframe& timeframe,
                                   std::vector<market::FootprintCandle> candles) {
    Post(ResetInput{instrument, timeframe, std::move(candles)});
}

void ChartEngine::SetIndicators(ChartIndicators indicators) { Post(IndicatorsInput{std::move(indicators)}); }

void ChartEngine::SetProfileRanges(std::vector<indicators::ProfileRange> ranges) {
    Post(ProfileRangesInput{std::move(ranges)});
}

// The flush takes its place in the queue, so the snapshot holds what the caller posted before it.
// The future carries an error when that publish fails or the engine stops first; on an engine
// already stopped, this call itself throws. The future must be taken before the promise is moved
// into the input.
std::future<ChartEngine::SnapshotPtr> ChartEngine::FlushAsync() {
    std::promise<SnapshotPtr> done;
    auto result = done.get_future();
    Post(FlushInput{std::move(done)});
    return result;
}

// Values below 1 ms are raised to 1 ms. A sleeping worker is not woken, so a wait already begun
// keeps its old deadline.
void ChartEngine::SetPublishInterval(int milliseconds) noexcept {
    publishIntervalTicks_.store(static_cast<std::int64_t>(std::max(1, milliseconds)) * 10'000,
                                std::memory_order_relaxed);
}

// Converts units of 100 ns to nanoseconds: 500,000 for 50 ms becomes 50,000,000.
common::MonotonicClock::Duration ChartEngine::PublishInterval() const noexcept {
    return common::MonotonicClock::Duration(publishIntervalTicks_.load(std::memory_order_relaxed) * 100);
}

// None until a live trade is posted, and again once the worker has applied a reset.
std::optional<double> ChartEngine::SecondsSinceLiveTick() const noexcept {
    const std::int64_t stamp = lastLiveTickStamp_.load(std::memory_order_relaxed);
    if (stamp == 0) return std::nullopt;
    return static_cast<double>(clock_->Now().count() - stamp) / 1e9;
}

bool ChartEngine::ReceivingLiveData() const noexcept {
    const auto seconds = SecondsSinceLiveTick();
    return seconds && *seconds < StaleLiveDataSeconds;
}

// Can be called more than once: a second caller waits on disposeMutex_ until the first has joined,
// then finds nothing to join. The batch being applied is finished first; inputs still queued are
// dropped by Run.
void ChartEngine::Dispose() {
    // A thread that joins itself would wait for its own end, so the call is refused.
    if (std::this_thread::get_id() == worker_.get_id())
        throw common::InvalidOperationError("Un motor de gráfico no puede detenerse desde su propio hilo");
    std::lock_guard disposing(disposeMutex_);
    {
        // Set under the queue's mutex so that the worker cannot check the flag, find it false and
        // fall asleep after the notification has passed.
        std::lock_guard lock(mutex_);
        completed_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// ---- worker --------------------------------------------------------------------------------

void ChartEngine::Run() {
    // Set once, when the thread starts; a later reset to another instrument leaves the name as it
    // was.
    common::SetCurrentThreadName(fmt::format("motor-{}-{}", instrument_.Symbol, timeframe_.Code));
    try {
        Loop();
    } catch (...) {
        common::AppLog::Uncaught("ChartEngine", std::current_exception());
    }
    // Whatever is still queued is dropped; no flush is left waiting.
    std::vector<Input> left;
    {
        // Marked here too because Loop may end by an exception, after which Post must refuse
        // inputs. The queue is swapped out so that the promises are completed without holding the
        // lock.
        std::lock_guard lock(mutex_);
        completed_ = true;
        left.swap(pending_);
    }
    for (Input& input : left)
        if (auto* flush = std::get_if<FlushInput>(&input))
            flush->Done.set_exception(std::make_exception_ptr(common::OperationCanceledError()));
}

// Holds the lock except while applying or publishing. Each turn drains the queue, publishes if
// due, or sleeps until the next deadline or post.
void ChartEngine::Loop() {
    std::vector<Input> draining;
    std::unique_lock lock(mutex_);
    while (!completed_) {
        if (!pending_.empty()) {
            // Takes the whole queue in one step, so posting threads wait for a swap and not for
            // the work. The two vectors change places and keep their capacity.
            draining.swap(pending_);
            lock.unlock();
            for (Input& input : draining) {
                // Caught for each input, so that one failure does not lose the rest of the drained
                // batch.
                try {
                    Apply(input);
                } catch (...) {
                    common::AppLog::Uncaught("ChartEngine", std::current_exception());
                }
            }
            draining.clear();
            lock.lock();
            // Drain until the queue is empty, unless a publish is already a whole interval late:
            // a steady stream of posts must not hold the chart back indefinitely.
            if (!pending_.empty() && !(dirty_ && clock_->Now() - lastPublishAt_ >= 2 * PublishInterval())) continue;
        }
        // With a 50 ms interval and the last publish at 1000 ms, a change at 1030 is published at
        // 1050. If posts keep the queue from running empty, the drain goes on until 1100. After a
        // quiet spell the first change is published at once.
        if (dirty_ && clock_->Now() - lastPublishAt_ >= PublishInterval()) {
            // Published without the lock, since a subscriber may post to the engine and Post takes
            // this same mutex.
            lock.unlock();
            PublishGuarded(nullptr);
            lock.lock();
            continue;
        }
        // Dispose may have set the flag while the lock was released to apply inputs. Its
        // notification is then already gone, and sleeping here would miss it.
        if (!pending_.empty() || completed_) continue;
        workerWaiting_ = true;
        // With nothing to publish there is no deadline, and a post or Dispose has to wake the
        // worker. An early wake does no harm: the loop checks everything again.
        clock_->WaitUntil(wake_, lock, dirty_ ? lastPublishAt_ + PublishInterval() : common::MonotonicClock::Never);
        workerWaiting_ = false;
    }
}

// Runs on the worker. An input that changes what the chart shows sets dirty_, which makes Loop
// publish later; a flush publishes on the spot.
void ChartEngine::Apply(Input& input) {
    std::visit(
        [this](auto& in) {
            using T = std::decay_t<decltype(in)>;
            if constexpr (std::is_same_v<T, TicksInput>) {
                // A null batch marks a single trade, carried in the input itself without an
                // allocation.
                if (!in.Batch) {
                    AddTick(in.Single);
                    return;
                }
                for (const market::Tick& tick : *in.Batch) {
                    // Caught for each trade, so the rest of the batch is still added.
                    try {
                        AddTick(tick);
                    } catch (...) {
                        common::AppLog::Uncaught("ChartEngine", std::current_exception());
                    }
                }
            } else if constexpr (std::is_same_v<T, RefusedTicksInput>) {
                // Does not mark the chart dirty: the new count appears with the next snapshot
                // published for another reason.
                discardedTicks_ += in.Count;
            } else if constexpr (std::is_same_v<T, QuoteInput>) {
                bid_ = in.Bid;
                ask_ = in.Ask;
                dirty_ = true;
            } else if constexpr (std::is_same_v<T, HistoryInput>) {
                // Counted before loading, so a load that throws still keeps this number in step
                // with historyPosts_.
                ++historyLoads_;
                aggregator_.LoadHistory(std::move(in.Candles));
                MarkHistoryRewritten();
            } else if constexpr (std::is_same_v<T, RecordedCandlesInput>) {
                aggregator_.MergeRecordedCandles(std::move(in.Candles));
                MarkHistoryRewritten();
            } else if constexpr (std::is_same_v<T, MissingCandlesInput>) {
                // Candles that fill no gap leave the history version alone, and with it the cached
                // results.
                if (aggregator_.FillMissingCandles(std::move(in.Candles)) >= 1) MarkHistoryRewritten();
            } else if constexpr (std::is_same_v<T, ResetInput>) {
                // The instrument and timeframe must be replaced before NewHud and the aggregator,
                // which are built from them. The selected indicators, the marked ranges and the
                // counters of revisions and loads carry over to the new chart.
                plausibility_.Reset();
                instrument_ = in.Instrument;
                timeframe_ = in.Timeframe;
                hud_ = NewHud();
                crtTrend_ = analysis::TrendHistory(timeframe_);
                aggregator_ = market::FootprintAggregator(instrument_.TickSize, timeframe_);
                bid_.reset();
                ask_.reset();
                discardedTicks_ = 0;
                lastLiveTickStamp_.store(0, std::memory_order_relaxed);
                if (in.History) {
                    ++historyLoads_;
                    aggregator_.LoadHistory(std::move(*in.History));
                }
                // Comes after the load, because it seeds the price check with the close of the
                // newest loaded candle.
                MarkHistoryRewritten();
            } else if constexpr (std::is_same_v<T, IndicatorsInput>) {
                indicators_ = std::move(in.Indicators);
                dirty_ = true;
            } else if constexpr (std::is_same_v<T, ProfileRangesInput>) {
                profileRanges_ = std::move(in.Ranges);
                dirty_ = true;
            } else if constexpr (std::is_same_v<T, FlushInput>) {
                // Publishes in the middle of the batch, whether or not the interval has passed or
                // anything changed: inputs queued before the flush are in the snapshot, those
                // after it are not.
                PublishGuarded(&in);
            }
        },
        input);
}

void ChartEngine::AddTick(const market::Tick& tick) {
    // Posting let only well-formed trades in: here they are held against the feed's time and the
    // last accepted price (a trade held for the time comes with the one that releases it).
    discardedTicks_ += static_cast<std::int64_t>(plausibility_.Offer(tick, [this](const market::Tick& t) { AddAdmitted(t); }));
}

void ChartEngine::AddAdmitted(const market::Tick& tick) {
    const auto outcome = aggregator_.TryAddTick(tick);
    if (outcome == market::FootprintAggregator::TickOutcome::OutOfOrder) {  // older than the forming candle
        ++discardedTicks_;
        return;
    }
    market::FootprintAggregator::ThrowIfRefused(outcome);  // other refusals are not caught here
    // A trade without a bid or an ask leaves the last known one in place.
    if (tick.Bid) bid_ = tick.Bid;
    if (tick.Ask) ask_ = tick.Ask;
    dirty_ = true;
}

void ChartEngine::MarkHistoryRewritten() noexcept {
    // The flag makes the next publish start a new closed array; the version outdates the display,
    // the trend, the overlays and the range profiles, which compare it with the one they were
    // computed from.
    closedNeedsRebuild_ = true;
    ++historyVersion_;
    dirty_ = true;
    // Before the first live trade, the newest candle's close is the price trades are held against.
    if (const auto& candles = aggregator_.Candles(); !candles.empty()) plausibility_.Seed(candles.back().Close());
}

// Both publishing paths, the timed one and a flush, come through here. The flush's promise is
// completed on success and on failure alike, so its future does not hang.
void ChartEngine::PublishGuarded(FlushInput* flush) {
    SnapshotPtr snapshot;
    try {
        snapshot = Publish();
    } catch (...) {
        // Not retried until something changes again.
        dirty_ = false;
        lastPublishAt_ = clock_->Now();
        common::AppLog::Uncaught("ChartEngine.Publish", std::current_exception());
        if (flush) flush->Done.set_exception(std::current_exception());
        return;
    }
    if (flush) flush->Done.set_value(std::move(snapshot));
}

ChartEngine::SnapshotPtr ChartEngine::Publish() {
    const std::vector<market::FootprintCandle>& candles = aggregator_.Candles();
    const auto count = static_cast<std::int32_t>(candles.size());
    // The newest candle is still forming and the others are closed: 10 candles give 9 closed ones.
    // The maximum covers an empty chart.
    const std::int32_t closed = std::max(0, count - 1);

    // Fewer closed candles than already copied also means that the array no longer matches. The
    // new one leaves room to grow: 1000 closed candles reserve 2000, 100 reserve 256.
    if (closedNeedsRebuild_ || closed < closedCount_) {
        // The old array stays with the lists already published.
        closed_ = NewClosedArray(std::max(InitialClosedCapacity, 2 * closed));
        closedCount_ = 0;
        closedNeedsRebuild_ = false;
    }
    // Copies only candles that closed since the last publish: with 9 already copied and 11 closed
    // now, indexes 9 and 10 are added.
    for (std::int32_t index = closedCount_; index < closed; ++index) {
        // Entries are only ever added within the reserved capacity, so the candles that published
        // lists see never move; a full array is replaced by a copy twice as long.
        if (closed_->size() == closed_->capacity()) {
            auto larger = NewClosedArray(2 * static_cast<std::int32_t>(closed_->capacity()));
            larger->insert(larger->end(), closed_->begin(), closed_->end());
            closed_ = std::move(larger);
        }
        closed_->emplace_back(candles[static_cast<std::size_t>(index)]);
        ++closedCount_;
    }
    // The forming candle goes on changing, so each snapshot gets its own frozen copy; null when
    // there are no candles.
    std::shared_ptr<const market::FrozenCandle> live =
        count > 0 ? std::make_shared<const market::FrozenCandle>(candles.back()) : nullptr;
    ChartSnapshot::CrtResultList crt = ComputeCrt(candles);
    // Computed before the overlays, which take it as an input.
    std::shared_ptr<const analysis::HudSnapshot> hud = ComputeHud(candles);

    ++revision_;
    market::CandleList candleList(closed_, closedCount_, std::move(live));
    ChartSnapshot::OverlayList overlays = ComputeOverlays(candles, hud);
    ChartSnapshot::RangeProfileList rangeProfiles = ComputeRangeProfiles(candles);

    auto snapshot = std::make_shared<const ChartSnapshot>(ChartSnapshot{.Revision = revision_,
                                                                        .Instrument = instrument_,
                                                                        .Timeframe = timeframe_,
                                                                        .Candles = std::move(candleList),
                                                                        .LastPrice = aggregator_.LastPrice(),
                                                                        .Bid = bid_,
                                                                        .Ask = ask_,
                                                                        .DiscardedTicks = discardedTicks_,
                                                                        .CrtResults = std::move(crt),
                                                                        .Overlays = std::move(overlays),
                                                                        .Hud = hud ? std::optional(*hud) : std::nullopt,
                                                                        .RangeProfiles = std::move(rangeProfiles),
                                                                        .HistoryLoads = historyLoads_});
    // Stored before subscribers are told, so one that reads the latest snapshot finds this one or
    // a newer one. The publish time is also taken first, so time spent in subscribers counts
    // towards the next interval.
    latest_.store(snapshot);
    dirty_ = false;
    lastPublishAt_ = clock_->Now();
    Published(snapshot);
    return snapshot;
}

// The last argument is the tick size times the point value: 0.25 and 20 give 5. Both come from the
// current instrument, so this must run again whenever it changes.
analysis::HudTracker ChartEngine::NewHud() const {
    return analysis::HudTracker(timeframe_, instrument_.TickSize, instrument_.TickSize * instrument_.PointValue);
}

// The heads-up display of the candles at the local time now; none without candles, or when it
// cannot be computed (logged).
std::shared_ptr<const analysis::HudSnapshot> ChartEngine::ComputeHud(const std::vector<market::FootprintCandle>& candles) {
    if (candles.empty()) return nullptr;
    try {
        // A rewritten history may keep every open time and still change highs, lows and closes.
        if (hudHistoryVersion_ != historyVersion_) {
            hud_.Reset();
            hudHistoryVersion_ = historyVersion_;
        }
        hud_.Update(candles);
        return std::make_shared<const analysis::HudSnapshot>(hud_.Snapshot(localNow_(), std::nullopt));
    } catch (...) {
        common::AppLog::Uncaught("ChartEngine.Hud", std::current_exception());
        // A failure part way through an update may leave the tracker half changed; a fresh one is
        // fed the whole candle list at the next publish.
        hud_ = NewHud();
        return nullptr;
    }
}

// The candle-range patterns while the analysis is on, filtered by the trend when asked; empty
// otherwise, or when they cannot be computed (logged).
ChartSnapshot::CrtResultList ChartEngine::ComputeCrt(const std::vector<market::FootprintCandle>& candles) {
    if (!indicators_.CrtEnabled || candles.empty()) return ChartSnapshot::NoCrtResults();
    try {
        // Stays null when patterns of either trend direction are wanted.
        const analysis::TrendHistory* filter = nullptr;
        if (indicators_.CrtTrendOnly) {
            // The version is compared only while the filter is on. A history rewritten while it
            // was off is noticed here once it is turned on again.
            if (crtTrendHistoryVersion_ != historyVersion_) {
                crtTrend_.Reset();
                crtTrendHistoryVersion_ = historyVersion_;
            }
            crtTrend_.Update(candles, static_cast<std::int32_t>(candles.size()) - 1);
            filter = &crtTrend_;
        }
        return std::make_shared<const std::vector<analysis::CrtResult>>(analysis::CrtPattern::ComputePatterns(
            candles, instrument_.TickSize, indicators_.CrtRiskReward, indicators_.CrtLookbackBars, filter));
    } catch (...) {
        common::AppLog::Uncaught("ChartEngine.Crt", std::current_exception());
        crtTrend_ = analysis::TrendHistory(timeframe_);
        return ChartSnapshot::NoCrtResults();
    }
}

// The computation's overlay; when it fails, IndicatorFailed and the empty overlay.
template <class Compute>
indicators::Overlay ChartEngine::Guarded(const std::string& key, Compute&& compute) {
    try {
        return compute();
    } catch (...) {
        IndicatorFailed(key, std::current_exception());
        return indicators::Overlay::Empty();
    }
}

// The overlay of every selected indicator instance: the closed part reused while the settings, the
// history version, the number of closed candles and the display's ranging state are the same, the
// live part as the indicator asks.
ChartSnapshot::OverlayList ChartEngine::ComputeOverlays(const std::vector<market::FootprintCandle>& candles,
                                                        const std::shared_ptr<const analysis::HudSnapshot>& hud) {
    const auto& selections = indicators_.Selections;
    if (!selections || selections->empty() || candles.empty()) return ChartSnapshot::NoOverlays();
    const indicators::IndicatorInput input(candles, instrument_, timeframe_, hud);
    const auto closedCount = static_cast<std::int32_t>(candles.size()) - 1;
    // Having no display is a state of its own, so a closed part computed without one is computed
    // again when it appears.
    const HudRegime regime = !hud ? HudRegime::None : hud->IsRanging() ? HudRegime::Ranging : HudRegime::Trending;
    auto overlays = std::make_shared<std::vector<indicators::IndicatorOverlay>>();
    overlays->reserve(selections->size());
    for (const indicators::IndicatorSelection& selection : *selections) {
        const indicators::Indicator* indicator = catalog_->Find(selection.Key);
        // A selection whose key the catalog does not know is left out and gets no overlay.
        if (!indicator) continue;
        // The caches go by instance and not by indicator key, so the same indicator selected twice
        // with different settings keeps two entries.
        const std::string& id = selection.InstanceId();
        OverlayStamp stamp{selection.Settings, historyVersion_, closedCount, regime};
        auto cached = overlayCache_.find(id);
        indicators::Overlay closed = indicators::Overlay::Empty();
        if (cached != overlayCache_.end() && cached->second.Key == stamp) {
            closed = cached->second.Value;
        } else {
            // A failure is cached like a result: not retried, nor reported again, until the stamp changes.
            closed = Guarded(id, [&] { return indicator->ComputeClosed(input, selection.Settings); });
            overlayCache_.insert_or_assign(id, OverlayCacheEntry<OverlayStamp>{std::move(stamp), closed});
        }
        indicators::Overlay live =
            indicator->HasLivePart() ? LiveOverlay(*indicator, selection, input) : indicators::Overlay::Empty();
        overlays->push_back(indicators::IndicatorOverlay{selection.Key, std::move(closed), std::move(live)});
    }
    auto selected = [&](const std::string& id) {
        return std::any_of(selections->begin(), selections->end(),
                           [&](const indicators::IndicatorSelection& s) { return s.InstanceId() == id; });
    };
    // Entries of instances no longer selected are dropped, or the caches would grow with each
    // instance ever used.
    std::erase_if(overlayCache_, [&](const auto& entry) { return !selected(entry.first); });
    std::erase_if(liveCache_, [&](const auto& entry) { return !selected(entry.first); });
    return overlays;
}

indicators::Overlay ChartEngine::LiveOverlay(const indicators::Indicator& indicator,
                                             const indicators::IndicatorSelection& selection,
                                             const indicators::IndicatorInput& input) {
    const std::string& id = selection.InstanceId();
    auto compute = [&] { return indicator.ComputeLive(input, selection.Settings); };
    // Other refresh modes are computed at each publish and bypass the cache.
    if (indicator.LiveRefresh() != indicators::LiveRefresh::WhenLiveRangeChanges) return Guarded(id, compute);
    const market::FootprintCandle& forming = input.Candles().back();
    // If the forming candle spans 100 to 101, a trade at 100.50 reuses the overlay and one at
    // 101.25 computes it again. The candle count tells a new candle from the last one even when
    // both have the same high and low.
    LiveStamp stamp{selection.Settings, historyVersion_, static_cast<std::int32_t>(input.Candles().size()),
                    forming.High(), forming.Low()};
    auto cached = liveCache_.find(id);
    if (cached != liveCache_.end() && cached->second.Key == stamp) return cached->second.Value;
    indicators::Overlay live = Guarded(id, compute);
    liveCache_.insert_or_assign(id, OverlayCacheEntry<LiveStamp>{std::move(stamp), live});
    return live;
}


// The profile of every marked range, each recomputed only when its candles can have changed.
ChartSnapshot::RangeProfileList ChartEngine::ComputeRangeProfiles(const std::vector<market::FootprintCandle>& candles) {
    // The last list is forgotten together with the cache, so ranges marked later start from
    // nothing.
    if (profileRanges_.empty() || candles.empty()) {
        rangeCache_.clear();
        lastRangeProfiles_ = nullptr;
        return NoRangeProfiles();
    }
    const double lastOpen = candles.back().OpenTime();
    bool recomputed = false;
    for (const indicators::ProfileRange& range : profileRanges_) {
        // A range that reaches past the open of the forming candle changes with its trades, so its
        // stamp carries the aggregator's revision. With that open at 36000, a range ending at
        // 35000 gets 0 instead and is left alone by new trades. The candle count is in every
        // stamp, so a new candle recomputes both.
        const bool touchesLive = range.Live || range.EndTime > lastOpen;
        const RangeStamp stamp{historyVersion_, static_cast<std::int32_t>(candles.size()),
                               touchesLive ? aggregator_.Revision() : 0};
        auto cached = std::find_if(rangeCache_.begin(), rangeCache_.end(),
                                   [&](const RangeCacheEntry& e) { return e.Range == range; });
        if (cached != rangeCache_.end() && cached->Stamp == stamp) continue;
        recomputed = true;
        // Stays empty if the computation throws, and is cached that way with its stamp.
        std::optional<indicators::RangeProfileResult> result;
        try {
            result = indicators::RangeProfile::Compute(candles, range, timeframe_.Seconds,
                                                       indicators::RangeProfile::DefaultSettings);
        } catch (...) {  // left out of the snapshot, and not retried until its candles change
            common::AppLog::Uncaught("ChartEngine.RangeProfiles", std::current_exception());
        }
        if (cached == rangeCache_.end()) {
            rangeCache_.push_back({range, stamp, std::move(result)});
        } else {
            cached->Stamp = stamp;
            cached->Result = std::move(result);
        }
    }
    // Forgets ranges that are no longer marked.
    std::erase_if(rangeCache_, [&](const RangeCacheEntry& e) {
        return std::find(profileRanges_.begin(), profileRanges_.end(), e.Range) == profileRanges_.end();
    });
    // Nothing recomputed for the same ranges: the previous list still holds.
    if (!recomputed && lastRangeProfiles_ && lastProfileRanges_ == profileRanges_) return lastRangeProfiles_;

    auto views = std::make_shared<std::vector<indicators::RangeProfileView>>();
    for (const indicators::ProfileRange& range : profileRanges_) {
        // The first loop left an entry for each marked range and the erase above kept it, so the
        // search succeeds and needs no check against the end.
        auto cached = std::find_if(rangeCache_.begin(), rangeCache_.end(),
                                   [&](const RangeCacheEntry& e) { return e.Range == range; });
        if (cached->Result) views->push_back({range, *cached->Result});
    }
    lastRangeProfiles_ = std::move(views);
    // Kept beside the list because removing or reordering ranges recomputes nothing and yet
    // changes what the list must hold.
    lastProfileRanges_ = profileRanges_;
    return lastRangeProfiles_;
}

}  // namespace vc::core::chart
