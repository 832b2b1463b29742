#pragma once
// A monotonic clock that moves only when the test advances it. Waiters on it wake when it passes
// their deadline; a test can also wait (in real time, with a generous limit) until some thread is
// blocked on the clock, which tells it that the thread has processed everything before.
// Advance and the destruction of the waiting objects must happen on the same (test) thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "Core/Common/MonotonicClock.h"

namespace vc::test {

class ManualClock final : public vc::core::common::MonotonicClock {
public:
    explicit ManualClock(Duration start = std::chrono::hours(1)) : now_(start) {}

    Duration Now() const noexcept override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    // Moves the clock and wakes every waiter (each is then no longer counted as blocked).
    void Advance(Duration by) {
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(mutex_);
            now_ += by;
            waiters.swap(waiters_);
        }
        for (const Waiter& w : waiters) {
            std::lock_guard lock(*w.Mutex);
            w.Wake->notify_all();
        }
    }

    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, Duration deadline) override {
        std::uint64_t number;
        {
            std::lock_guard guard(mutex_);
            if (deadline != Never && now_ >= deadline) return;
            number = ++waits_;
            waiters_.push_back({&wake, lock.mutex(), deadline, number});
            changed_.notify_all();
        }
        wake.wait(lock);
        std::lock_guard guard(mutex_);
        std::erase_if(waiters_, [&](const Waiter& w) { return w.Number == number; });
    }

    // How many waits have begun so far.
    std::uint64_t Waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

    // Waits (in real time, within the limit) until some thread is blocked on the clock with this
    // deadline, and returns the number of waits begun so far; none after the limit.
    std::optional<std::uint64_t> AwaitBlocked(Duration deadline,
                                              std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        const bool blocked = changed_.wait_for(lock, limit, [&] {
            return std::any_of(waiters_.begin(), waiters_.end(), [&](const Waiter& w) { return w.Deadline == deadline; });
        });
        return blocked ? std::optional(waits_) : std::nullopt;
    }

    // Whether, within the real-time limit, a wait begun after `after` is blocked with this deadline.
    bool AwaitWaiter(std::uint64_t after, Duration deadline,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        return AwaitWaiters(after, deadline, 1, limit);
    }

    // The same for `count` waits at once (one per thread that waits on the clock).
    bool AwaitWaiters(std::uint64_t after, Duration deadline, std::size_t count,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return static_cast<std::size_t>(std::count_if(waiters_.begin(), waiters_.end(), [&](const Waiter& w) {
                       return w.Number > after && w.Deadline == deadline;
                   })) >= count;
        });
    }

private:
    struct Waiter {
        std::condition_variable* Wake;
        std::mutex* Mutex;
        Duration Deadline;
        std::uint64_t Number;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Duration now_;
    std::uint64_t waits_ = 0;
    std::vector<Waiter> waiters_;
};

}  // namespace vc::test
