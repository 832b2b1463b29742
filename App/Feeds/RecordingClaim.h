#pragma once
// One feed binding's share in recording the live trades of a symbol into a tick store. Every
// binding that shows the symbol (any window, either broker) holds a claim; the claims on one store
// and symbol share one TickRecorder, so that each trade is written once whichever windows show it,
// and the recording goes on as long as one of them does.
//
// The copies of one trade that several bindings deliver are told apart from distinct trades by
// their time stamp and their number among the trades of that stamp in each binding's own stream:
// a binding's n-th trade stamped t is recorded when fewer than n trades stamped t were recorded so
// far. Whichever binding delivers a trade first records it; when a binding goes, the trades of the
// others are no longer copies, so none is lost or written twice at the hand-over. (A binding that
// starts within a second that is still running numbers its first trades of that second from one;
// they count as copies while the bindings before it deliver that second, which they do unless the
// last of them ends within that same second.)
//
// The recording never waits for a binding: every trade goes to the recorder as it comes, also
// while a binding's recorded candles load. What a loading binding's chart gets live it must not
// count again from the store: it has the claim keep its own trades of the span its load reads last,
// so that it can leave them out (RecordedHistory). Each claim holds its binding's trades against
// its own feed's time (TickPlausibility): trades held for it wait there and are told apart once
// released; those refused are counted by the recorder and never move the copy window. Failures and writes
// of the shared recorder are told to the listener of every claim, on the recorder's thread, never
// after that claim's Dispose has returned.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Market/Tick.h"
#include "Core/Market/TickPlausibility.h"

namespace vc::storage {
class TickStore;
}

namespace vc::app::feeds {

class RecordingClaim final {
public:
    // How far behind the newest trade of the symbol a copy of a trade may still arrive and be told
    // apart; older trades are recorded as they come. The newest trade counts at most at the clock.
    static constexpr double CopyWindowSeconds = 60;
    // The most own trades a claim keeps for its binding's load; beyond, it stops keeping them.
    static constexpr std::size_t MaxOwnTrades = 250'000;

    struct Listener {
        std::function<void(const std::exception_ptr&)> Failed;  // every failed flush
        std::function<void()> Wrote;                             // every flush that wrote trades
    };

    // A claim on the recording of `symbol` into `store`, joining the claims already there, whose
    // trades are held against `feed` (its binding's feed; a clock of its own when null).
    static std::shared_ptr<RecordingClaim> Make(std::shared_ptr<storage::TickStore> store, std::string symbol,
                                                Listener listener = {},
                                                std::shared_ptr<core::market::FeedClock> feed = nullptr);
    // Disposes.
    ~RecordingClaim();
    RecordingClaim(const RecordingClaim&) = delete;
    RecordingClaim& operator=(const RecordingClaim&) = delete;

    const std::string& Symbol() const noexcept { return symbol_; }

    // One live trade of this binding; any thread, never touches the database. Nothing after Dispose.
    void Enqueue(const core::market::Tick& tick);
    // From now on keeps this binding's own well-formed trades stamped in [from, to), for its load of
    // the recorded ticks before `to`.
    void KeepOwnTrades(double from, double to);
    // While this binding has delivered no trade stamped at or after the `to` of KeepOwnTrades, and
    // either has delivered trades of the span or another binding has recorded some since (its trades
    // of the span may still be coming, its copies of those too), waits for one, the claim's Dispose
    // or the deadline; false at the deadline or once disposed.
    bool WaitOwnTradesPast(std::chrono::steady_clock::time_point deadline);
    // The trades kept, in delivery order; keeps no more.
    std::vector<core::market::Tick> TakeOwnTrades();
    // Waits until every trade that reached the recording so far has been through a write
    // (TickRecorder::WaitFlushed); false at the deadline or once disposed.
    bool WaitWritten(std::chrono::steady_clock::time_point deadline);
    // Leaves the recording; the last claim disposes the shared recorder (its last flush, waited for
    // as TickRecorder::Dispose does). Idempotent.
    void Dispose();

private:
    struct Shared;
    struct Registry;
    class StampCounts;

    RecordingClaim(std::shared_ptr<Shared> shared, std::string symbol, Listener listener,
                   std::shared_ptr<core::market::FeedClock> feed);
    // Under the shared mutex: keeps an own trade of the span, or notes one past it.
    void KeepLocked(const core::market::Tick& tick);
    // Under the shared mutex: a trade on time, recorded unless it is a copy.
    void RecordLocked(const core::market::Tick& tick);
    // Under the shared mutex: a trade to the recorder, noted by the loading bindings whose span it
    // lies in (their own copy of it may still be coming).
    void WriteLocked(const core::market::Tick& tick);

    const std::shared_ptr<Shared> shared_;
    const std::string symbol_;
    const Listener listener_;

    core::market::TickPlausibility stamps_;  // only its time check; under the shared mutex, as the members below
    std::unique_ptr<StampCounts> seen_;
    bool disposed_ = false;
    bool keeping_ = false;
    bool pastKept_ = false;
    bool othersRecorded_ = false;  // another binding recorded a trade of the span since KeepOwnTrades
    double keepFrom_ = 0;
    double keepTo_ = 0;
    std::vector<core::market::Tick> kept_;
};

}  // namespace vc::app::feeds
