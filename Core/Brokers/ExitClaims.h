#pragma once
// Which trading session of one broker connection keeps each of the program's orders in line with
// the position, so that an exit is resized or cancelled once however many panels trade the
// contract: the session that placed it, else the first session that needs it (an order adopted
// after a restart, or left by a panel that closed). An order is known by what names it on the
// connection (an order id, an order tag). Thread-safe: the sessions run on their own threads.

#include <mutex>
#include <unordered_map>

namespace vc::core::brokers {

template <class Key>
class ExitClaims {
public:
    // The order is the session's from now on (it placed it).
    void Claim(const Key& order, const void* session) {
        std::lock_guard lock(mutex_);
        owners_[order] = session;
    }
    // Whether the session keeps the order: it holds it, or takes it now because no session did.
    bool TryClaim(const Key& order, const void* session) {
        std::lock_guard lock(mutex_);
        return session && owners_.try_emplace(order, session).first->second == session;
    }
    // The order is finished: no session takes it any more, even one that still lists it because
    // the end has not reached it.
    void Finished(const Key& order) {
        std::lock_guard lock(mutex_);
        owners_[order] = nullptr;
    }
    // The session is gone: its orders go to whichever session needs them next.
    void ReleaseAll(const void* session) {
        std::lock_guard lock(mutex_);
        std::erase_if(owners_, [session](const auto& entry) { return entry.second == session; });
    }

private:
    std::mutex mutex_;
    std::unordered_map<Key, const void*> owners_;  // nullptr: finished
};

}  // namespace vc::core::brokers
