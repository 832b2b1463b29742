/*
 * Passes trades from the feed's threads to the store through one background thread. Enqueue checks
 * a trade and puts it in Queue; Run waits for the gate, then has Flush take the whole queue and
 * save it in batches, with failed ticks staying in Work for the next round. Dispose asks for the
 * end, where the order is SettleHeld, FinalFlush, KeepUnwritten. QueueMutex, ControlMutex and
 * CallbackMutex guard separate parts of the state, and none of this code takes one while holding
 * another.
 */
#include "Storage/TickRecorder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/ThreadName.h"
#include "Core/Market/TickPlausibility.h"
#include "Storage/StorageFailure.h"
#include "Storage/TickStore.h"
#include "Storage/UnwrittenTicks.h"

namespace vc::storage {

using core::common::AppLog;
using core::market::Tick;

namespace {
// While writes keep failing, one failure in this many is logged.
constexpr int LogFailureEvery = 60;
}  // namespace

struct TickRecorder::State {
    State(std::shared_ptr<TickStore> s, std::string sym, FailureCallback f, std::size_t maxKept, WrittenCallback w,
          std::shared_ptr<core::market::FeedClock> feed)
        : Store(std::move(s)),
          Symbol(std::move(sym)),
          OnFailure(std::move(f)),
          OnWritten(std::move(w)),
          MaxKept(maxKept),
          Plausibility(std::move(feed)) {}

    const std::shared_ptr<TickStore> Store;
    const std::string Symbol;
    const FailureCallback OnFailure;
    const WrittenCallback OnWritten;
    // Applied after a failed batch, to Work; Queue itself is not measured against it.
    const std::size_t MaxKept;

    // The callbacks run under it, and never once Dispose has given up waiting for the thread.
    std::mutex CallbackMutex;
    bool CallbacksOff = false;

    // Written by the feed, taken by the thread.
    std::mutex QueueMutex;
    std::vector<Tick> Queue;
    core::market::TickPlausibility Plausibility;  // under QueueMutex
    std::atomic<bool> Disposed{false};
    // Refusals since the last log line; atomic because CountRefused adds to it without a lock.
    std::atomic<std::size_t> Rejected{0};

    // Guards the gate, the flags and the flush counters below. The writing thread and the callers
    // of WaitFlushed and Dispose all sleep on the one Control, hence notify_all throughout.
    std::mutex ControlMutex;
    std::condition_variable Control;
    bool GateOpen = false;
    bool StopRequested = false;
    bool Ended = false;
    bool FlushRequested = false;
    // Equal while no flush runs, one ahead of FlushesEnded during one. The flushes of FinalFlush
    // are not counted; Ended stands for them.
    std::uint64_t FlushesBegun = 0;
    std::uint64_t FlushesEnded = 0;

    // The thread's own: the ticks not yet written, oldest first, and the buffer swapped with Queue.
    std::vector<Tick> Work;
    // Must be empty when Flush begins, or its swap would put old ticks back into Queue.
    std::vector<Tick> Spare;
    int ConsecutiveFailures = 0;
    std::exception_ptr LastFailure;
    std::size_t Holding = 0;  // last told to UnwrittenTicks

    // Tells UnwrittenTicks how many trades the thread now holds unwritten.
    void Hold(std::size_t held, const std::exception_ptr& why = nullptr) {
        // The last figure goes along with the new one, so Holding must not be changed anywhere
        // else.
        UnwrittenTicks::Process().Holding(Holding, held, why);
        Holding = held;
    }

    // Writes everything queued; the error when a batch failed (it and the later ones stay in Work).
    std::exception_ptr Flush();
    // The flush at the end: tried again while its failure may pass, for at most FinalRetryWindow.
    void FinalFlush();
    // What is still unwritten at the end goes to UnwrittenTicks, never dropped.
    void KeepUnwritten();
    void NoteRejected();
    // At the end: the trades still held for the feed's time are queued or refused.
    void SettleHeld();
    template <typename Call>
    void Tell(const Call& call);
};

template <typename Call>
void TickRecorder::State::Tell(const Call& call) {
    // Held during the call, so Dispose, which takes it to set CallbacksOff, waits for a running
    // callback to finish. A callback must not dispose of its own recorder: it would wait for the
    // thread it runs on. What a callback throws is swallowed, so that it cannot end the recording.
    std::lock_guard lock(CallbackMutex);
    if (CallbacksOff) return;
    try {
        call();
    } catch (...) {
    }
}

void TickRecorder::State::SettleHeld() {
    std::lock_guard lock(QueueMutex);
    // Has to run before the last flush, which then writes what is queued here.
    if (const std::size_t refused = Plausibility.Settle([this](const Tick& t) { Queue.push_back(t); }))
        Rejected.fetch_add(refused, std::memory_order_relaxed);
}

void TickRecorder::State::NoteRejected() {
    // Reads and clears in one step, so a refusal counted meanwhile goes into the next message and
    // none is told twice.
    if (const std::size_t n = Rejected.exchange(0); n > 0)
        AppLog::Warning(fmt::format("Grabador de ticks {}: {} ticks con hora, precio o tamaño no válidos descartados",
                                    Symbol, n));
}

std::exception_ptr TickRecorder::State::Flush() {
    {
        // Held for the swap alone, so the feed does not wait for the database.
        std::lock_guard lock(QueueMutex);
        Spare.swap(Queue);
    }
    // Work has ticks here after a failed flush. The new ones go behind them, which keeps the
    // oldest first for writing and for dropping.
    if (Work.empty()) {
        Work.swap(Spare);
    } else {
        Work.insert(Work.end(), Spare.begin(), Spare.end());
        Spare.clear();
    }
    NoteRejected();

    std::size_t written = 0;
    try {
        // 12,000 ticks go as 5,000, 5,000 and 2,000. A batch counts as written once Save has
        // returned.
        while (written < Work.size()) {
            const std::size_t count = std::min(BatchTicks, Work.size() - written);
            Store->Save(Symbol, std::span<const Tick>(Work).subspan(written, count));
            written += count;
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The batches already saved leave Work, or the next flush would store them twice: if the
        // second of 12,000 ticks' batches fails, 7,000 stay.
        Work.erase(Work.begin(), Work.begin() + static_cast<std::ptrdiff_t>(written));
        // The count before the increment is tested, so failures 1, 61 and 121 of a row are logged.
        if (ConsecutiveFailures++ % LogFailureEvery == 0)
            AppLog::Error(fmt::format("Grabador de ticks {}: no se pudieron guardar {} ticks; se reintenta en la "
                                      "siguiente escritura",
                                      Symbol, Work.size()),
                          error);
        if (Work.size() > MaxKept) {
            const std::size_t dropped = Work.size() - MaxKept;
            Work.erase(Work.begin(), Work.begin() + static_cast<std::ptrdiff_t>(dropped));
            AppLog::Error(fmt::format("Grabador de ticks {}: se descartan los {} ticks más antiguos sin guardar",
                                      Symbol, dropped));
        }
        LastFailure = error;
        Hold(Work.size(), error);
        if (OnFailure) Tell([&] { OnFailure(error); });
        return error;
    }
    Work.clear();
    if (Holding > 0) Hold(0);
    if (ConsecutiveFailures > 0) {
        AppLog::Info(fmt::format("Grabador de ticks {}: la escritura vuelve a funcionar", Symbol));
        ConsecutiveFailures = 0;
    }
    if (written > 0 && OnWritten) Tell([&] { OnWritten(written); });
    return nullptr;
}

void TickRecorder::State::FinalFlush() {
    const auto giveUp = std::chrono::steady_clock::now() + FinalRetryWindow;
    std::exception_ptr failure = Flush();
    // The first flush is made in any case; the window limits the retries, with room for about ten
    // at 200 ms apart. It is checked before each pause, so a slow flush can run past it. Work can
    // be empty after a failure when MaxKept is 0.
    while (failure && !Work.empty() && MayPassOnRetry(failure) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(FinalRetryInterval);
        failure = Flush();
    }
}

void TickRecorder::State::KeepUnwritten() {
    {
        std::lock_guard lock(QueueMutex);
        // Picks up trades that slipped in after the last flush took the queue, or that were
        // waiting when an unexpected error ended the loop.
        Work.insert(Work.end(), Queue.begin(), Queue.end());
        Queue.clear();
    }
    if (Work.empty()) return;
    AppLog::Error(fmt::format("Grabador de ticks {}: {} ticks no se pudieron guardar al cerrar; quedan aparte, en memoria, "
                              "hasta que se graben, se exporten o se descarten",
                              Symbol, Work.size()),
                  LastFailure);
    // Handed over before Hold(0), so the trades are not reported as gone while nobody has them
    // yet.
    UnwrittenTicks::Process().Keep(Store, Symbol, std::move(Work), LastFailure);
    Work.clear();
    Hold(0);
}

TickRecorder::TickRecorder(std::shared_ptr<TickStore> store, std::string symbol, FailureCallback onFailure,
                           std::size_t maxKeptTicks, WrittenCallback onWritten,
                           std::shared_ptr<core::market::FeedClock> feed)
    : state_(std::make_shared<State>(std::move(store), std::move(symbol), std::move(onFailure), maxKeptTicks,
                                     std::move(onWritten), std::move(feed))) {
    // The thread gets its own share of the state and not the recorder, so it can outlive the
    // recorder once detached.
    thread_ = std::thread([state = state_] { Run(state); });
}

TickRecorder::~TickRecorder() { Dispose(); }

const std::string& TickRecorder::Symbol() const noexcept { return state_->Symbol; }

void TickRecorder::Enqueue(const Tick& tick) {
    if (state_->Disposed.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(state_->QueueMutex);
    std::vector<Tick>& queue = state_->Queue;
    if (const std::size_t refused = state_->Plausibility.Offer(tick, [&queue](const Tick& t) { queue.push_back(t); }))
        state_->Rejected.fetch_add(refused, std::memory_order_relaxed);
}

void TickRecorder::EnqueueOnTime(const Tick& tick) {
    if (state_->Disposed.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(state_->QueueMutex);
    // A malformed trade stops at the first test and does not reach AdmitPrice.
    if (!core::market::TickPlausibility::IsWellFormed(tick) || !state_->Plausibility.AdmitPrice(tick.Price)) {
        state_->Rejected.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    state_->Queue.push_back(tick);
}

void TickRecorder::CountRefused(std::size_t trades) {
    if (trades > 0) state_->Rejected.fetch_add(trades, std::memory_order_relaxed);
}

void TickRecorder::StartWriting() {
    {
        std::lock_guard lock(state_->ControlMutex);
        state_->GateOpen = true;
    }
    state_->Control.notify_all();
}

bool TickRecorder::WaitFlushed(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(state_->ControlMutex);
    if (!state_->GateOpen) return false;
    // A flush already running may have taken the queue before the caller's last trade, so the next
    // one is awaited: with 7 begun and 6 ended the target is 8.
    const std::uint64_t target = state_->FlushesBegun + 1;
    state_->FlushRequested = true;
    state_->Control.notify_all();
    return state_->Control.wait_until(lock, deadline, [&] { return state_->FlushesEnded >= target || state_->Ended; });
}

void TickRecorder::Dispose() {
    // False after a join or detach, which makes a second call do nothing.
    if (!thread_.joinable()) return;
    state_->Disposed.store(true);
    {
        std::lock_guard lock(state_->ControlMutex);
        state_->StopRequested = true;
    }
    state_->Control.notify_all();
    bool ended = false;
    {
        std::unique_lock lock(state_->ControlMutex);
        ended = state_->Control.wait_for(lock, DisposeWait, [&] { return state_->Ended; });
    }
    if (ended) {
        thread_.join();
        return;
    }
    // The final flush goes on, the thread holding the state; it tells nobody any more.
    {
        // Once this lock is obtained no callback is running, and Tell starts no further one.
        std::lock_guard lock(state_->CallbackMutex);
        state_->CallbacksOff = true;
    }
    thread_.detach();
}

void TickRecorder::Run(const std::shared_ptr<State>& state) {
    core::common::SetCurrentThreadName("Tick recorder " + state->Symbol);
    try {
        {
            std::unique_lock lock(state->ControlMutex);
            // A stop also ends this wait, so trades queued before the gate opened still reach the
            // last flush.
            state->Control.wait(lock, [&] { return state->GateOpen || state->StopRequested; });
        }
        for (;;) {
            {
                std::lock_guard lock(state->ControlMutex);
                if (state->StopRequested) break;
                // Cleared before Flush takes the queue, so a request made during the flush stays
                // set and starts another at once.
                state->FlushRequested = false;
                ++state->FlushesBegun;
            }
            state->Flush();
            std::unique_lock lock(state->ControlMutex);
            ++state->FlushesEnded;
            state->Control.notify_all();
            // The interval runs from the end of a flush. A request alone makes the wait return
            // early and the loop go round again.
            if (state->Control.wait_for(lock, FlushInterval,
                                        [&] { return state->StopRequested || state->FlushRequested; }) &&
                state->StopRequested)
                break;
        }
        state->SettleHeld();
        state->FinalFlush();
    } catch (...) {
        AppLog::Error("Grabador de ticks " + state->Symbol + ": error inesperado", std::current_exception());
    }
    try {
        // A try of its own, so the unwritten trades are handed over even when the steps before it
        // threw.
        state->KeepUnwritten();
    } catch (...) {
        AppLog::Error("Grabador de ticks " + state->Symbol + ": error inesperado", std::current_exception());
    }
    {
        std::lock_guard lock(state->ControlMutex);
        // Set last, so when Dispose sees it the work on the trades is over and the join is short.
        state->Ended = true;
    }
    state->Control.notify_all();
}

}  // namespace vc::storage
