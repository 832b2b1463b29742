/*
 * Implements the clock interface on std::chrono::steady_clock, for reading the time and for timed
 * waits.
 */
#include "Core/Common/MonotonicClock.h"

namespace vc::core::common {

namespace {

class SteadyClock final : public MonotonicClock {
public:
    Duration Now() const noexcept override {
        return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
    }

    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, Duration deadline) override {
        // Never is a marker for no limit, so it is not turned into a time point.
        if (deadline == Never) {
            wake.wait(lock);
            return;
        }
        wake.wait_until(lock, std::chrono::steady_clock::time_point(
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)));
    }
};

}  // namespace

std::shared_ptr<MonotonicClock> MonotonicClock::Steady() {
    // Created once, on first use, even with several threads calling; all callers share it.
    static const std::shared_ptr<MonotonicClock> clock = std::make_shared<SteadyClock>();
    return clock;
}

}  // namespace vc::core::common
