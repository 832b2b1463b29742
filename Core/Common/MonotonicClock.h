#pragma once
// A monotonic clock that code with timers reads and waits on, so that tests can drive time by hand.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vc::core::common {

class MonotonicClock {
public:
    using Duration = std::chrono::nanoseconds;
    static constexpr Duration Never = Duration::max();

    virtual ~MonotonicClock() = default;

    // Time since an arbitrary fixed origin; never goes back.
    virtual Duration Now() const noexcept = 0;

    // Blocks on `wake` (with `lock` held on entry and on return) until it is notified or until Now()
    // reaches `deadline` (Never: no time limit). May return early; callers re-check their state.
    virtual void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, Duration deadline) = 0;

    // The process's steady clock.
    static std::shared_ptr<MonotonicClock> Steady();
};

}  // namespace vc::core::common
