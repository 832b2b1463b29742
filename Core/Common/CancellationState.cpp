/*
 * Keeps a one-way flag and a list of callbacks that Cancel drains. One mutex orders adding,
 * removing and cancelling, but callbacks run without it.
 */
#include "Core/Common/CancellationState.h"

#include <algorithm>
#include <exception>

#include "Core/Common/AppLog.h"

namespace vc::core::common {

std::uint64_t CancellationState::Add(std::function<void()> callback) {
    {
        std::lock_guard lock(mutex_);
        // Tested under the mutex that Cancel holds to set the flag, so a callback is either listed
        // before the drain or run below, never lost.
        if (!IsCancelled()) {
            const std::uint64_t id = nextId_++;
            callbacks_.emplace_back(id, std::move(callback));
            return id;
        }
    }
    // An exception thrown here reaches the caller, whereas Cancel logs it.
    callback();
    return 0;
}

void CancellationState::Remove(std::uint64_t id) {
    if (id == 0) return;
    std::unique_lock lock(mutex_);
    const auto it = std::find_if(callbacks_.begin(), callbacks_.end(), [id](const auto& c) { return c.first == id; });
    if (it != callbacks_.end()) {
        callbacks_.erase(it);
        return;
    }
    // Waiting on the thread that runs the callbacks would deadlock.
    if (runner_ == std::this_thread::get_id()) return;
    callbackDone_.wait(lock, [&] { return running_ != id; });
}

void CancellationState::Cancel() {
    std::unique_lock lock(mutex_);
    // A second call returns at once, even while the first is still running callbacks.
    if (IsCancelled()) return;
    cancelled_.store(true, std::memory_order_release);
    runner_ = std::this_thread::get_id();
    while (!callbacks_.empty()) {
        auto [id, callback] = std::move(callbacks_.front());
        callbacks_.erase(callbacks_.begin());
        running_ = id;
        // Unlocked so the callback can call Add or Remove here; it has left the list, so Remove
        // finds it through running_.
        lock.unlock();
        try {
            callback();
        } catch (...) {
            AppLog::Error("Error en una llamada de cancelación", std::current_exception());
        }
        lock.lock();
        running_ = 0;
        callbackDone_.notify_all();
    }
    runner_ = {};
}

}  // namespace vc::core::common
