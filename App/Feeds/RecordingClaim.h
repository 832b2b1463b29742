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
// Gate: while any claim's recorded candles are still loading (StartWriting not called yet), the
// trades are held in memory instead of written, so that the recorded candles of a binding never
// hold a trade its chart also got live; the last StartWriting (or the Dispose of the last claim
// still loading) hands them to the recorder. Failures and writes of the shared recorder are told to
// the listener of every claim, on the recorder's thread, never after that claim's Dispose has
// returned.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Market/Tick.h"

namespace vc::storage {
class TickStore;
}

namespace vc::app::feeds {

class RecordingClaim final {
public:
    // How far behind the newest trade of the symbol a copy of a trade may still arrive and be told
    // apart; older trades are recorded as they come.
    static constexpr double CopyWindowSeconds = 60;

    struct Listener {
        std::function<void(const std::exception_ptr&)> Failed;  // every failed flush
        std::function<void()> Wrote;                             // every flush that wrote trades
    };

    // A claim on the recording of `symbol` into `store`, joining the claims already there.
    static std::shared_ptr<RecordingClaim> Make(std::shared_ptr<storage::TickStore> store, std::string symbol,
                                                Listener listener = {});
    // Disposes.
    ~RecordingClaim();
    RecordingClaim(const RecordingClaim&) = delete;
    RecordingClaim& operator=(const RecordingClaim&) = delete;

    const std::string& Symbol() const noexcept { return symbol_; }

    // One live trade of this binding; any thread, never touches the database. Nothing after Dispose.
    void Enqueue(const core::market::Tick& tick);
    // This binding's recorded candles are loaded: its gate opens.
    void StartWriting();
    // Leaves the recording; the last claim disposes the shared recorder (its last flush, waited for
    // as TickRecorder::Dispose does). Idempotent.
    void Dispose();

private:
    struct Shared;
    struct Registry;
    class StampCounts;

    RecordingClaim(std::shared_ptr<Shared> shared, std::string symbol, Listener listener);

    const std::shared_ptr<Shared> shared_;
    const std::string symbol_;
    const Listener listener_;
    std::unique_ptr<StampCounts> seen_;  // under the shared mutex, as the flags below
    bool writing_ = false;
    bool disposed_ = false;
};

}  // namespace vc::app::feeds
