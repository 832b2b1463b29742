/*
 * Rebuilds candles from recorded ticks on a detached worker and merges them into a chart after the
 * broker's history. The worker loads the older span, then the last stretch before creation, and
 * stores the result under the mutex. From there the worker and the driver's HistoryArrived both
 * try to deliver, and the flags under that mutex let one of them succeed. If the deadline passes
 * first, the worker posts a copy and keeps the candles for a late history. Begin has to come
 * before live trades flow, and Release closes the path to the input.
 */
#include "App/Feeds/RecordedHistory.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <thread>

#include "App/Feeds/RecordingClaim.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/ThreadName.h"
#include "Core/Market/SameTrades.h"
#include "Storage/FootprintCandleLoader.h"
#include "Storage/TickStore.h"

namespace vc::app::feeds {

using core::common::AppLog;
using core::market::FootprintCandle;
using core::market::Tick;

namespace {

// Adds the candles of later trades: one of the same open time as the last candle joins it.
void AppendLater(std::vector<FootprintCandle>& candles, std::vector<FootprintCandle> later) {
    // Only the first later candle can share the last one's open time, as both lists run in time
    // order. The joined candle keeps its open and takes the later close: high 105, low 99, close
    // 101 joined by 104, 97, 98 gives 105, 97, 98.
    auto next = later.begin();
    if (!candles.empty() && next != later.end() && next->OpenTime() == candles.back().OpenTime()) {
        FootprintCandle& last = candles.back();
        last.MergeLevelsFrom(*next);
        last.SetHigh(std::max(last.High(), next->High()));
        last.SetLow(std::min(last.Low(), next->Low()));
        last.SetClose(next->Close());
        ++next;
    }
    candles.insert(candles.end(), std::make_move_iterator(next), std::make_move_iterator(later.end()));
}

}  // namespace

std::shared_ptr<RecordedHistory> RecordedHistory::Create(std::shared_ptr<storage::TickStore> store,
                                                         core::market::Instrument instrument,
                                                         const core::market::Timeframe& timeframe, int historyDays,
                                                         std::shared_ptr<RecordingClaim> recorder,
                                                         core::chart::IChartInput& input, std::function<double()> now,
                                                         std::chrono::milliseconds historyWait, CandleLoader load) {
    // The recorded span is fixed by epoch time, but the wait for the history runs on the steady
    // clock, which changes to the system time do not move.
    const double startTime = now ? now() : SimulatedFeedDriver::SystemNow();
    // The constructor is private, so make_shared could not call it; shared ownership is needed
    // because Begin uses shared_from_this.
    return std::shared_ptr<RecordedHistory>(new RecordedHistory(
        std::move(store), std::move(instrument), timeframe, historyDays, std::move(recorder), input, startTime,
        std::chrono::steady_clock::now() + historyWait, std::move(load)));
}

RecordedHistory::RecordedHistory(std::shared_ptr<storage::TickStore> store, core::market::Instrument instrument,
                                 const core::market::Timeframe& timeframe, int historyDays,
                                 std::shared_ptr<RecordingClaim> recorder, core::chart::IChartInput& input,
                                 double startTime, std::chrono::steady_clock::time_point historyDeadline,
                                 CandleLoader load)
    : store_(std::move(store)),
      instrument_(std::move(instrument)),
      timeframe_(timeframe),
      historyDays_(historyDays),
      recorder_(std::move(recorder)),
      input_(input),
      startTime_(startTime),
      tailFrom_(std::max(startTime - historyDays * 86400.0, startTime - LiveTailSeconds)),
      historyDeadline_(historyDeadline),
      load_(load ? std::move(load) : CandleLoader(&storage::FootprintCandleLoader::Load)),
      loaded_(loadedPromise_.get_future().share()) {}

RecordedHistory::CandlesSink RecordedHistory::ThenRecorded(CandlesSink onHistory, CandlesSink onRecorded,
                                                           std::shared_ptr<storage::TickStore> store,
                                                           core::market::Instrument instrument,
                                                           const core::market::Timeframe& timeframe, int days, double now) {
    return [onHistory = std::move(onHistory), onRecorded = std::move(onRecorded), store = std::move(store),
            instrument = std::move(instrument), timeframe, days, now](std::vector<FootprintCandle> candles) {
        // Called before the worker starts, so the recorded candles cannot overtake the broker's.
        if (onHistory) onHistory(std::move(candles));
        if (!store) return;
        // The worker gets its own copies, as it may outlive this sink and the sink may be called
        // again.
        std::thread([onRecorded, store, instrument, timeframe, days, now] {
            core::common::SetCurrentThreadName("Recarga grabada " + instrument.Symbol);
            // An exception leaving a thread's function would end the process, so it stops here.
            try {
                std::vector<FootprintCandle> recorded =
                    storage::FootprintCandleLoader::Load(*store, instrument, timeframe, now - days * 86400.0, now);
                if (!recorded.empty() && onRecorded) onRecorded(std::move(recorded));
            } catch (...) {
                AppLog::Warning("No se pudieron reconstruir las velas grabadas al recargar " + instrument.Symbol,
                                std::current_exception());
            }
        }).detach();
    };
}

void RecordedHistory::Begin() {
    // The claim keeps the same half-open span that LoadTail reads, so the kept trades can be
    // matched with the stored ones.
    if (recorder_) recorder_->KeepOwnTrades(tailFrom_, startTime_);
    std::thread([self = shared_from_this()] {
        core::common::SetCurrentThreadName("Velas grabadas " + self->instrument_.Symbol);
        self->Load();
    }).detach();
}

bool RecordedHistory::CandlesLoaded() const {
    std::lock_guard lock(mutex_);
    // Stays true after delivery: moving the vector out leaves the optional engaged.
    return candles_.has_value();
}

void RecordedHistory::Load() {
    std::vector<FootprintCandle> candles;
    try {
        if (store_) {
            // Ends where the tail begins, so no trade is in both reads. A candle can still
            // straddle the cut: with a start at 12:03:30 the tail begins at 12:02:30, and both
            // parts hold a piece of the five-minute candle of 12:00, which AppendLater joins.
            candles = load_(*store_, instrument_, timeframe_, startTime_ - historyDays_ * 86400.0, tailFrom_);
            AppendLater(candles, LoadTail());
        }
    } catch (...) {
        AppLog::Warning("No se pudieron reconstruir las velas grabadas de " + instrument_.Symbol + " " +
                            std::string(timeframe_.Code),
                        std::current_exception());
        // A failed tail also discards the older part. The empty result still counts as loaded, so
        // Loaded() can complete.
        candles.clear();
    }
    // Without a store or after a failure LoadTail may not have taken them, and the claim would go
    // on keeping trades; after a normal load this returns nothing.
    if (recorder_) recorder_->TakeOwnTrades();
    {
        std::lock_guard lock(mutex_);
        candles_ = std::move(candles);
    }
    TryDeliver();
    WaitForHistory();
}

std::vector<FootprintCandle> RecordedHistory::LoadTail() {
    // Set once for all passes, so repeated reads share the two seconds; the wait for writing
    // starts anew in each pass.
    const auto ownDeadline = std::chrono::steady_clock::now() + OwnTradesWait;
    // Another pass follows only if the first wait succeeded and trades recorded since then need
    // waiting for again. Once the deadline passes or the claim is disposed, `complete` is false
    // and the pass ends the loop.
    for (;;) {
        bool complete = true;
        if (recorder_) {
            // The binding's trades before the cut have come once one after it has; what reached the
            // recording by then is in the store once written.
            complete = recorder_->WaitOwnTradesPast(ownDeadline);
            recorder_->WaitWritten(std::chrono::steady_clock::now() + WrittenWait);
        }
        const std::vector<Tick> recorded = store_->Load(instrument_.Symbol, tailFrom_, startTime_);
        // Another binding may have recorded trades of the span meanwhile whose copies this
        // binding's chart is still to get: read again once they have come. The own trades are taken
        // after the read, so that each of them the read found is among them.
        if (recorder_ && complete && !recorder_->WaitOwnTradesPast(std::chrono::steady_clock::now())) continue;
        const std::vector<Tick> own = recorder_ ? recorder_->TakeOwnTrades() : std::vector<Tick>{};
        return storage::TickStore::ToCandles(core::market::SameTrades::Without(recorded, own), timeframe_,
                                             instrument_.TickSize);
    }
}

void RecordedHistory::WaitForHistory() {
    std::unique_lock lock(mutex_);
    // True means nothing is left to do here: either the history came, and TryDeliver has handled
    // or will handle it, or the binding was released.
    if (changed_.wait_until(lock, historyDeadline_, [this] { return historyArrived_ || released_; })) return;
    // Keeps the TryDeliver call of a late HistoryArrived from posting again and completing the
    // promise twice.
    delivered_ = true;
    deliveredBeforeHistory_ = true;
    // Posted as a copy, since a late history needs the candles once more.
    if (!candles_->empty()) input_.PostRecordedCandles(*candles_);
    loadedSet_ = true;
    lock.unlock();
    AppLog::Warning("El histórico de " + instrument_.Symbol + " " + std::string(timeframe_.Code) +
                    " no llegó a tiempo: se muestran las velas grabadas sin él");
    loadedPromise_.set_value();
}

void RecordedHistory::HistoryArrived() {
    {
        std::lock_guard lock(mutex_);
        historyArrived_ = true;
        // A late history replaced the chart's candles: the recorded ones go once more.
        if (deliveredBeforeHistory_ && !released_) {
            // Cleared so that a further call does not post the candles moved out below.
            deliveredBeforeHistory_ = false;
            if (!candles_->empty()) input_.PostRecordedCandles(std::move(*candles_));
        }
    }
    changed_.notify_all();
    // Does nothing while the worker is still loading; its own call then delivers.
    TryDeliver();
}

void RecordedHistory::TryDeliver() {
    {
        std::lock_guard lock(mutex_);
        // An unset optional means still loading, an empty vector means loaded with nothing to
        // show; the latter passes and completes Loaded().
        if (delivered_ || !historyArrived_ || !candles_ || released_) return;
        delivered_ = true;
        // Posted under the lock, so that Release is a barrier: posting never blocks.
        if (!candles_->empty()) input_.PostRecordedCandles(std::move(*candles_));
        loadedSet_ = true;
    }
    loadedPromise_.set_value();
}

void RecordedHistory::Release() {
    bool cancel = false;
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        // Whoever sets loadedSet_ under the lock alone completes the promise, as a second
        // completion would throw. A repeated Release therefore cancels nothing.
        cancel = !loadedSet_;
        loadedSet_ = true;
    }
    // Wakes a worker waiting for the history, so that it need not hold the object until the
    // deadline.
    changed_.notify_all();
    if (cancel) loadedPromise_.set_exception(std::make_exception_ptr(core::common::OperationCanceledError()));
}

}  // namespace vc::app::feeds
