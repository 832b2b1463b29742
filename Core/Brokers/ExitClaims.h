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
    // The order is the session's from now on (it placed it, or asked for its end).
    void Claim(const Key& order, const void* session) {
        std::lock_guard lock(mutex_);
        owners_[order].Session = session;
    }
    // Whether the session keeps the order: it holds it, or takes it now because no session did.
    bool TryClaim(const Key& order, const void* session) {
        std::lock_guard lock(mutex_);
        const Owner& owner = owners_.try_emplace(order, Owner{session, false}).first->second;
        return session && !owner.Finished && owner.Session == session;
    }
    // Whether the session holds the order, finished or not.
    bool Holds(const Key& order, const void* session) {
        std::lock_guard lock(mutex_);
        const auto it = owners_.find(order);
        return session && it != owners_.end() && it->second.Session == session;
    }
    // The order is finished: no session takes it any more, even one that still lists it because
    // the end has not reached it.
    void Finished(const Key& order) {
        std::lock_guard lock(mutex_);
        owners_[order].Finished = true;
    }
    // The session is gone: its orders go to whichever session needs them next.
    void ReleaseAll(const void* session) {
        std::lock_guard lock(mutex_);
        for (auto it = owners_.begin(); it != owners_.end();) {
            if (it->second.Session != session) {
                ++it;
            } else if (it->second.Finished) {
                (it++)->second.Session = nullptr;
            } else {
                it = owners_.erase(it);
            }
        }
    }

private:
    struct Owner {
        const void* Session = nullptr;
        bool Finished = false;
    };

    std::mutex mutex_;
    std::unordered_map<Key, Owner> owners_;
};

}  // namespace vc::core::brokers
