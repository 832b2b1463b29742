#include "App/Feeds/RecordingClaim.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "Core/Market/TickPlausibility.h"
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
    std::vector<RecordingClaim*> Claims;
    StampCounts Recorded;
    double Newest = -std::numeric_limits<double>::infinity();
    std::vector<Tick> Held;  // recorded trades waiting for the gate
    int Loading = 0;         // claims whose gate is closed
    bool RecorderStarted = false;

    // Under Mutex.
    void Forward(const Tick& tick) {
        if (Loading > 0) Held.push_back(tick);
        else Recorder->Enqueue(tick);
    }
    void HandOverHeld() {
        for (const Tick& tick : Held) Recorder->Enqueue(tick);
        std::vector<Tick>().swap(Held);
    }
    void Open() {
        HandOverHeld();
        if (!std::exchange(RecorderStarted, true)) Recorder->StartWriting();
    }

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
                                                     Listener listener) {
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
            storage::TickRecorder::MaxKeptTicks,
            [raw](std::size_t) {
                raw->TellAll([](const Listener& l) {
                    if (l.Wrote) l.Wrote();
                });
            });
        registry.Entries[key] = shared;
    }
    std::shared_ptr<RecordingClaim> claim(new RecordingClaim(shared, std::move(symbol), std::move(listener)));
    std::lock_guard sharedLock(shared->Mutex);
    shared->Claims.push_back(claim.get());
    ++shared->Loading;
    return claim;
}

RecordingClaim::RecordingClaim(std::shared_ptr<Shared> shared, std::string symbol, Listener listener)
    : shared_(std::move(shared)),
      symbol_(std::move(symbol)),
      listener_(std::move(listener)),
      seen_(std::make_unique<StampCounts>()) {}

RecordingClaim::~RecordingClaim() { Dispose(); }

void RecordingClaim::Enqueue(const Tick& tick) {
    Shared& shared = *shared_;
    std::lock_guard lock(shared.Mutex);
    if (disposed_) return;
    // The recorder counts and drops what is malformed.
    if (!core::market::TickPlausibility::IsWellFormed(tick)) return shared.Forward(tick);
    shared.Newest = std::max(shared.Newest, tick.Timestamp);
    const double limit = shared.Newest - CopyWindowSeconds;
    if (tick.Timestamp < limit) return shared.Forward(tick);
    seen_->Forget(limit);
    shared.Recorded.Forget(limit);
    const std::uint32_t number = ++seen_->At(tick.Timestamp);
    std::uint32_t& recorded = shared.Recorded.At(tick.Timestamp);
    if (number <= recorded) return;  // a copy of a trade another binding delivered first
    recorded = number;
    shared.Forward(tick);
}

void RecordingClaim::StartWriting() {
    std::lock_guard lock(shared_->Mutex);
    if (disposed_ || writing_) return;
    writing_ = true;
    if (--shared_->Loading == 0) shared_->Open();
}

void RecordingClaim::Dispose() {
    std::shared_ptr<storage::TickRecorder> last;
    {
        Registry& registry = Registry::Instance();
        std::lock_guard lock(registry.Mutex);
        std::lock_guard sharedLock(shared_->Mutex);
        if (disposed_) return;
        disposed_ = true;
        std::erase(shared_->Claims, this);
        if (!writing_) --shared_->Loading;
        if (shared_->Claims.empty()) {
            if (const auto entry = registry.Entries.find(shared_->Key);
                entry != registry.Entries.end() && entry->second.lock() == shared_)
                registry.Entries.erase(entry);
            // Held trades are written by the recorder's last flush, gate or not.
            shared_->HandOverHeld();
            last = shared_->Recorder;
        } else if (shared_->Loading == 0) {
            shared_->Open();
        }
    }
    if (last) last->Dispose();
}

}  // namespace vc::app::feeds
