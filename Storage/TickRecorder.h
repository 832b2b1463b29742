#pragma once
// Records the live trades of one symbol into the tick store from a background thread named
// "Tick recorder <symbol>": ticks wait in memory until the gate opens, then the thread writes what
// is queued every second, in transactions of at most 5,000 ticks.
//
// A batch that fails to write stays at the head of the queue for the next flush; while writes keep
// failing at most MaxKeptTicks (by default) are kept, the oldest beyond that dropped with an error in the log.
// The last flush, at Dispose, tries again for up to FinalRetryWindow while the failure may pass by
// itself (a full disk, a busy database), so that ticks held through a spell of failures are not
// lost at the end when they can still be written; what it still cannot write goes to
// UnwrittenTicks, as the count of what is held after a failed write does meanwhile. No callback
// runs after Dispose has returned.
// Trades that TickPlausibility does not admit (malformed, stamped too far beyond the feed's time,
// or implausibly far from the last one queued) are never queued; their number is logged at the
// next flush. Trades it holds until the feed's time is known are queued when it releases them; at
// Dispose, those still held are queued when the time has come near them or were held while the
// feed's lead was still being learned (TickPlausibility::Settle), else counted. The thread shares
// ownership of what it uses, so disposing never frees anything under it.

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Core/Market/Tick.h"
#include "Core/Market/TickPlausibility.h"

namespace vc::storage {

class TickStore;

class TickRecorder final {
public:
    static constexpr std::size_t BatchTicks = 5000;
    static constexpr std::chrono::milliseconds FlushInterval{1000};
    static constexpr std::chrono::seconds DisposeWait{5};
    static constexpr std::size_t MaxKeptTicks = 1'000'000;
    static constexpr std::chrono::milliseconds FinalRetryWindow{2000};
    static constexpr std::chrono::milliseconds FinalRetryInterval{200};

    // Told of every failed flush, on the recorder's thread.
    using FailureCallback = std::function<void(std::exception_ptr)>;
    // Told of every flush that wrote ticks (how many), on the recorder's thread.
    using WrittenCallback = std::function<void(std::size_t ticks)>;

    // Starts the thread at once, with the gate closed. maxKeptTicks bounds what is kept while writes
    // fail; feed is the time trades are held against (a clock of its own on the system's when null).
    TickRecorder(std::shared_ptr<TickStore> store, std::string symbol, FailureCallback onFailure = {},
                 std::size_t maxKeptTicks = MaxKeptTicks, WrittenCallback onWritten = {},
                 std::shared_ptr<core::market::FeedClock> feed = nullptr);
    ~TickRecorder();
    TickRecorder(const TickRecorder&) = delete;
    TickRecorder& operator=(const TickRecorder&) = delete;

    const std::string& Symbol() const noexcept;

    // Queues one trade; any thread, never touches the database. Nothing after Dispose.
    void Enqueue(const core::market::Tick& tick);
    // Enqueue for a trade whose time the caller has held against its own feed's time: only its
    // form and price are checked here.
    void EnqueueOnTime(const core::market::Tick& tick);
    // Counts trades the caller refused with those refused here.
    void CountRefused(std::size_t trades);

    // Opens the gate: from now on the thread writes.
    void StartWriting();

    // Has the thread flush at once and waits until a flush begun after the call has ended (or the
    // last flush of a disposal), so that every trade queued before the call was written or, when
    // the write failed, is kept; false when the deadline came first or the gate is closed.
    bool WaitFlushed(std::chrono::steady_clock::time_point deadline);

    // Asks the thread for a last flush of everything queued (also when the gate never opened) and
    // waits for it at most DisposeWait; a longer flush finishes on its own. Idempotent.
    void Dispose();

private:
    struct State;
    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace vc::storage
