#include "App/Feeds/RecordingClaim.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "Core/Common/AppLog.h"
#include "Storage/TickRecorder.h"
#include "Storage/TickStore.h"

namespace vc::app::feeds {

using core::market::Tick;

// How many trades each recent time stamp has had, oldest stamp first. Stamps mostly come in
// order, and then a count costs a comparison; an older one is looked up.
class RecordingClaim::StampCounts {
public:
    // The count of the stamp, 0 when new; the stamp is not older than the last Forget's limit.
    std::uint32_t& At(double stamp) {
        if (head_ == stamps_.size() || stamp > stamps_.back().first) {
            stamps_.emplace_back(stamp, 0u);
            return stamps_.back().second;
        }
        if (stamp == stamps_.back().first) return stamps_.back().second;
        const auto first = stamps_.begin() + static_cast<std::ptrdiff_t>(head_);
        auto at = std::lower_bound(first, stamps_.end(), stamp, [](const Entry& e, double s) { return e.first < s; });
        if (at->first != stamp) at = stamps_.insert(at, Entry(stamp, 0u));
        return at->second;
    }

    // Forgets the stamps before `limit`.
    void Forget(double limit) {
        while (head_ < stamps_.size() && stamps_[head_].first < limit) ++head_;
        if (head_ >= 1024 && head_ * 2 >= stamps_.size()) {
            stamps_.erase(stamps_.begin(), stamps_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

private:
    using Entry = std::pair<double, std::uint32_t>;
    std::vector<Entry> stamps_;
    std::size_t head_ = 0;  // the entries before it are forgotten
};

// What the claims on one store and symbol share. Its key stays unique while it lives: its recorder
// keeps the store alive.
struct RecordingClaim::Shared {
    using StoreAndSymbol = std::pair<const storage::TickStore*, std::string>;

    explicit Shared(StoreAndSymbol key) : Key(std::move(key)) {}

    const StoreAndSymbol Key;
    std::shared_ptr<storage::TickRecorder> Recorder;

    std::mutex Mutex;
    std::condition_variable Changed;  // a claim's own trades passed what it keeps, or a claim left
    std::vector<RecordingClaim*> Claims;
    StampCounts Recorded;
    double Newest = -std::numeric_limits<double>::infinity();

    // On the recorder's thread.
    template <typename Call>
    void TellAll(const Call& call) {
        std::lock_guard lock(Mutex);
        for (RecordingClaim* claim : Claims) {
            try {
                call(claim->listener_);
            } catch (...) {
            }
        }
    }
};

struct RecordingClaim::Registry {
    std::mutex Mutex;
    std::map<Shared::StoreAndSymbol, std::weak_ptr<Shared>> Entries;

    // Never destroyed: a claim may still leave while the process ends.
    static Registry& Instance() {
        static auto* registry = new Registry;
        return *registry;
    }
};

std::shared_ptr<RecordingClaim> RecordingClaim::Make(std::shared_ptr<storage::TickStore> store, std::string symbol,
                                                     Listener listener, std::shared_ptr<core::market::FeedClock> feed) {
    Registry& registry = Registry::Instance();
    std::lock_guard lock(registry.Mutex);
    Shared::StoreAndSymbol key(store.get(), symbol);
    std::shared_ptr<Shared> shared = registry.Entries[key].lock();
    if (!shared) {
        shared = std::make_shared<Shared>(key);
        // The recorder is disposed before the last claim lets the shared state go.
        Shared* const raw = shared.get();
        shared->Recorder = std::make_shared<storage::TickRecorder>(
            std::move(store), symbol,
            [raw](std::exception_ptr error) {
                raw->TellAll([&](const Listener& l) {
                    if (l.Failed) l.Failed(error);
                });
            },
            storage::TickRecorder::MaxKeptTicks, [raw](std::size_t) {
                raw->TellAll([](const Listener& l) {
                    if (l.Wrote) l.Wrote();
                });
            });
        shared->Recorder->StartWriting();
        registry.Entries[key] = shared;
    }
    std::shared_ptr<RecordingClaim> claim(
        new RecordingClaim(shared, std::move(symbol), std::move(listener), std::move(feed)));
    std::lock_guard sharedLock(shared->Mutex);
    shared->Claims.push_back(claim.get());
    return claim;
}

RecordingClaim::RecordingClaim(std::shared_ptr<Shared> shared, std::string symbol, Listener listener,
                               std::shared_ptr<core::market::FeedClock> feed)
    : shared_(std::move(shared)),
      symbol_(std::move(symbol)),
      listener_(std::move(listener)),
      stamps_(std::move(feed)),
      seen_(std::make_unique<StampCounts>()) {}

RecordingClaim::~RecordingClaim() { Dispose(); }

void RecordingClaim::Enqueue(const Tick& tick) {
    Shared& shared = *shared_;
    std::lock_guard lock(shared.Mutex);
    if (disposed_) return;
    // The recorder counts and drops what is malformed, and counts what this binding's feed time
    // refuses.
    if (!core::market::TickPlausibility::IsWellFormed(tick)) return shared.Recorder->EnqueueOnTime(tick);
    shared.Recorder->CountRefused(stamps_.OfferTime(tick, [this](const Tick& t) { RecordLocked(t); }));
}

void RecordingClaim::RecordLocked(const Tick& tick) {
    Shared& shared = *shared_;
    if (keeping_) [[unlikely]]
        KeepLocked(tick);
    shared.Newest = std::max(shared.Newest, std::min(tick.Timestamp, stamps_.ClockReading()));
    const double limit = shared.Newest - CopyWindowSeconds;
    if (tick.Timestamp < limit) return WriteLocked(tick);
    seen_->Forget(limit);
    shared.Recorded.Forget(limit);
    const std::uint32_t number = ++seen_->At(tick.Timestamp);
    std::uint32_t& recorded = shared.Recorded.At(tick.Timestamp);
    if (number <= recorded) return;  // a copy of a trade another binding delivered first
    recorded = number;
    WriteLocked(tick);
}

void RecordingClaim::WriteLocked(const Tick& tick) {
    for (RecordingClaim* other : shared_->Claims)
        if (other != this && other->keeping_ && tick.Timestamp >= other->keepFrom_ && tick.Timestamp < other->keepTo_)
            other->othersRecorded_ = true;
    shared_->Recorder->EnqueueOnTime(tick);
}

void RecordingClaim::KeepLocked(const Tick& tick) {
    if (tick.Timestamp >= keepTo_) {
        if (!std::exchange(pastKept_, true)) shared_->Changed.notify_all();
        return;
    }
    if (tick.Timestamp < keepFrom_) return;
    if (kept_.size() < MaxOwnTrades) {
        kept_.push_back(tick);
        return;
    }
    keeping_ = false;
    core::common::AppLog::Warning("Grabación de " + symbol_ +
                                  ": demasiadas operaciones en directo mientras cargan las velas grabadas; puede "
                                  "que alguna cuente dos veces en ellas");
}

void RecordingClaim::KeepOwnTrades(double from, double to) {
    std::lock_guard lock(shared_->Mutex);
    if (disposed_) return;
    keeping_ = true;
    pastKept_ = false;
    othersRecorded_ = false;
    keepFrom_ = from;
    keepTo_ = to;
    kept_.clear();
}

bool RecordingClaim::WaitOwnTradesPast(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(shared_->Mutex);
    return shared_->Changed.wait_until(lock, deadline,
                                       [&] { return pastKept_ || (kept_.empty() && !othersRecorded_) || disposed_; }) &&
           !disposed_;
}

std::vector<Tick> RecordingClaim::TakeOwnTrades() {
    std::lock_guard lock(shared_->Mutex);
    keeping_ = false;
    return std::exchange(kept_, {});
}

bool RecordingClaim::WaitWritten(std::chrono::steady_clock::time_point deadline) {
    {
        std::lock_guard lock(shared_->Mutex);
        if (disposed_) return false;
    }
    return shared_->Recorder->WaitFlushed(deadline);
}

void RecordingClaim::Dispose() {
    std::shared_ptr<storage::TickRecorder> last;
    {
        Registry& registry = Registry::Instance();
        std::lock_guard lock(registry.Mutex);
        std::lock_guard sharedLock(shared_->Mutex);
        if (disposed_) return;
        // Trades still held for this binding's feed time go in when it has come near them, or when
        // they were held while its lead was still being learned (TickPlausibility::Settle).
        shared_->Recorder->CountRefused(stamps_.Settle([this](const Tick& t) { RecordLocked(t); }));
        disposed_ = true;
        keeping_ = false;
        std::vector<Tick>().swap(kept_);
        std::erase(shared_->Claims, this);
        if (shared_->Claims.empty()) {
            if (const auto entry = registry.Entries.find(shared_->Key);
                entry != registry.Entries.end() && entry->second.lock() == shared_)
                registry.Entries.erase(entry);
            last = shared_->Recorder;
        }
    }
    shared_->Changed.notify_all();
    if (last) last->Dispose();
}

}  // namespace vc::app::feeds
